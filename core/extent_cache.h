// Extents already read per target, kept in memory so that an unchanged target is not read again.
// Nothing here survives the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/extents.h"
#include "core/timestamp.h"

namespace druvo::extent_cache {

// The extents kept for `path`, if the target directory's own modification time, `modified` (the
// target's reported time) and `bytes` (its size) all equal those it was kept under. Nothing when
// the directory cannot be queried (links followed) or a time lies before the epoch.
std::optional<TargetExtents> extents_of(const std::filesystem::path& path, std::uint64_t bytes,
                                        Timestamp modified);

// Keeps `extents` for `path` under the directory's current modification time, `modified` and
// `bytes`, replacing what was kept. Keeps nothing when the directory cannot be queried.
void put_extents(const std::filesystem::path& path, std::uint64_t bytes, Timestamp modified,
                 TargetExtents extents);

// Drops whatever is kept for `path` (a target that was removed), and everything kept for targets
// holding files with several names, whose name counts the removal may have changed.
void forget(const std::filesystem::path& path);

}  // namespace druvo::extent_cache
