// Small questions about paths that the discovery rules ask: is this a file, a folder, a real
// (not linked) folder, when was it changed, which real folders does a folder hold. Every error
// counts as "no", so callers never handle failures.
#pragma once

#include <filesystem>
#include <vector>

#include "core/timestamp.h"

namespace druvo::probe {

// A regular file, following symbolic links.
bool is_file(const std::filesystem::path& path);
// A directory, following symbolic links.
bool is_dir(const std::filesystem::path& path);
// A directory that is not itself a symbolic link.
bool is_real_dir(const std::filesystem::path& path);
// Anything at the path whose metadata can be read, following symbolic links.
bool exists(const std::filesystem::path& path);

// The modification time following symbolic links; the epoch when it cannot be read.
Timestamp modified(const std::filesystem::path& path);

// The entries of `dir` that are directories and not symbolic links, in listing order, joined to
// `dir`. A folder that cannot be listed has none.
std::vector<std::filesystem::path> subfolders(const std::filesystem::path& dir);

}  // namespace druvo::probe
