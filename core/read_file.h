// Reading a whole small file (settings, caches, tags) as bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/result.h"

namespace druvo {

// The most a small metadata file may hold. Such files come from cloned repositories and other
// people's folders; a larger one (a 100 GB sparse file, say) is refused rather than read.
inline constexpr std::size_t SMALL_FILE_LIMIT = 1024 * 1024;

// The message of a file refused for its size.
inline constexpr const char* FILE_TOO_LARGE = "file is larger than 1 MiB";

// The whole content of the file at `path`. Fails with the system's error text when the file is
// missing, unreadable or not a regular file (a folder in its place, say), and with
// FILE_TOO_LARGE when it holds more than `limit` bytes; never reads more than that.
Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t limit = SMALL_FILE_LIMIT);

}  // namespace druvo
