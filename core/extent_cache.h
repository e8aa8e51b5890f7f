// Extents already read per target, kept in memory so that an unchanged target is not read again.
#pragma once

#include <filesystem>

namespace druvo::extent_cache {

// Drops whatever is kept for `path` (a target that was removed).
void forget(const std::filesystem::path& path);

}  // namespace druvo::extent_cache
