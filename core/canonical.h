// Canonical paths of many folders that share their upper folders, as the targets of a scan do:
// each folder above a resolved one is remembered, so a folder found below an already resolved
// folder costs one status query instead of one per path component.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/dir_id.h"

namespace druvo {

class CanonicalPaths {
 public:
  struct Resolved {
    std::filesystem::path canonical;  // every link resolved, no "." or ".." left
    DirId id;                         // of what lies at the path itself, as `dir_id` tells
  };

  // The canonical path of `path` and the identity of the folder there; nothing when the path
  // does not exist or cannot be resolved. The same answer as `std::filesystem::canonical`.
  std::optional<Resolved> resolve(const std::filesystem::path& path);

 private:
  // The canonical path of a folder above a resolved one, remembered.
  std::optional<std::filesystem::path> folder(const std::filesystem::path& dir);

  std::unordered_map<std::string, std::filesystem::path> folders_;  // path as given → canonical
};

}  // namespace druvo
