#include "core/extent_cache.h"

namespace druvo::extent_cache {

// Nothing is kept until extents are read; the extent reader fills this in.
void forget(const std::filesystem::path&) {}

}  // namespace druvo::extent_cache
