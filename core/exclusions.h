// The folders the user keeps out of discovery (`exclude_dirs`): paths or shell-style patterns,
// "~" standing for the home folder. A folder is excluded when it, or any folder above it,
// matches one of them.
//
// - An absolute pattern ("/srv/big", "~/Develop/old-*") matches a whole path; "*", "?" and "[…]"
//   never match a "/".
// - A relative pattern matches that many trailing components anywhere: "vendor" excludes every
//   folder named vendor, "clients/*" every folder inside a folder named clients.
// - The home folder stands for itself, whatever characters its name holds ("/home/dev[1]").
// - An absolute pattern also matches in its resolved form: the folders it begins with, up to its
//   first pattern character, are resolved once (every link followed), so "~/code/old" excludes
//   the folder whether a path reaches it through the link ~/code or through what it links to.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace druvo {

namespace mounts {
class MountTable;
}

// How a folder the user picked is written into `exclude_dirs`: "~" or "~/…" inside the home
// folder, else the path as it is (tidied).
std::string exclusion_entry(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& home);

class Exclusions {
 public:
  Exclusions() = default;
  // `mounts`, when known, keeps the resolving out of remote and FUSE file systems, whose server
  // may never answer.
  Exclusions(const std::vector<std::string>& patterns, const std::optional<std::filesystem::path>& home,
             const mounts::MountTable* mounts = nullptr);

  bool empty() const { return absolute_.empty() && relative_.empty(); }
  // Whether `dir` itself matches a pattern.
  bool matches(const std::filesystem::path& dir) const;
  // Whether `dir` or any folder above it matches a pattern.
  bool excludes(const std::filesystem::path& dir) const;

 private:
  struct Relative {
    std::string pattern;
    std::size_t components = 1;
  };
  std::vector<std::string> absolute_;
  std::vector<Relative> relative_;
};

}  // namespace druvo
