// Canonical paths of many folders that share their upper folders, as the targets of a scan do:
// each folder above a resolved one is remembered, so a folder found below an already resolved
// folder costs one status query instead of one per path component.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace druvo {

class CanonicalPaths {
 public:
  struct Resolved {
    std::string canonical;  // every link resolved, no "." or ".." left
    // The device of the folder at the path itself; nothing when the path ends in a link or names
    // no folder.
    std::optional<std::uint64_t> device;
  };

  // The canonical path of `path` and the device of the folder there; nothing when the path
  // does not exist or cannot be resolved. The same answer as `std::filesystem::canonical`.
  // `parent_is_folder` tells that the parent was just opened as a folder without following a link
  // (a walk listing it), which spares its status query. `folder_device`, when given, tells that
  // the path itself was just read as a folder (not a link) on that device, which spares another.
  std::optional<Resolved> resolve(const std::filesystem::path& path, bool parent_is_folder = false,
                                  std::optional<std::uint64_t> folder_device = std::nullopt);

 private:
  // The canonical path of a folder above a resolved one, remembered; `is_folder` as above.
  std::optional<std::string> folder(const std::filesystem::path& dir, bool is_folder, bool remember);

  std::unordered_map<std::string, std::string> folders_;  // path as given → canonical
};

}  // namespace druvo
