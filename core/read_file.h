// Reading a whole small file (settings, caches, tags) as bytes.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace druvo {

// The whole content of the file at `path`. Fails with the system's error text when the file is
// missing, unreadable or not a regular file (a folder in its place, say).
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace druvo
