// Replacing a settings file so that a crash or a full disk never leaves it half written.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace druvo {

// Writes `content` to a new temporary file in the folder of `path`, flushes it to disk and
// renames it over `path`. On any failure the temporary file is removed and `path` is unchanged.
// A new file gets the permission bits a plain create would give (0666 less the umask); an
// existing file keeps its own.
Status replace_file(const std::filesystem::path& path, std::string_view content);

}  // namespace druvo
