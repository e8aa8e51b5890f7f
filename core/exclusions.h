// The folders the user keeps out of discovery (`exclude_dirs`): paths or shell-style patterns,
// "~" standing for the home folder. A folder is excluded when it, or any folder above it,
// matches one of them.
//
// - An absolute pattern ("/srv/big", "~/Develop/old-*") matches a whole path; "*", "?" and "[…]"
//   never match a "/".
// - A relative pattern matches that many trailing components anywhere: "vendor" excludes every
//   folder named vendor, "clients/*" every folder inside a folder named clients.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace druvo {

// How a folder the user picked is written into `exclude_dirs`: "~" or "~/…" inside the home
// folder, else the path as it is (tidied).
std::string exclusion_entry(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& home);

class Exclusions {
 public:
  Exclusions() = default;
  Exclusions(const std::vector<std::string>& patterns, const std::optional<std::filesystem::path>& home);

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
