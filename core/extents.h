// Which physical bytes a set of targets occupies on the device, and which of those bytes belong to
// one target alone or are shared by several (clones, reflinks). From that split the bytes that
// removing any subset of the targets really frees can be computed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/attribution.h"

namespace druvo {

// One physical byte range on the device: (offset, length).
using PhysicalRun = std::pair<std::uint64_t, std::uint64_t>;

// What was read for one target.
struct TargetExtents {
  // The physical ranges occupied by the target's regular files, in the order read.
  std::vector<PhysicalRun> extents;
  // Bytes the target occupies that have no device range to compare: allocated bytes of files
  // none of whose extents could be read, and data stored inside file system metadata. They count
  // as the target's own.
  std::uint64_t unresolved = 0;

  friend bool operator==(const TargetExtents&, const TargetExtents&) = default;
};

// Reads the physical extents of every non-empty regular file below `root`, at background
// priority (it changes the calling thread's priority). Symbolic links are never followed, not even
// `root` itself; entries that cannot be listed or queried are skipped; a file whose extents cannot
// be read adds its allocated bytes to `unresolved`. Never fails.
TargetExtents read_target(const std::filesystem::path& root);

// Splits the extents of `targets` (positions in this list) into exclusive and shared bytes.
// Overlap between extents of one target (clones or hard links inside it) is counted once, as that
// target's own; ranges that only touch share nothing. Offsets are compared as they are, whatever
// device a target lies on. Pure.
Attribution combine(const std::vector<TargetExtents>& targets);

// Platform layer: appends the physical runs of the open regular file `fd`, `length` bytes long,
// to `out`, in logical order. Returns whether at least one run (or inline data) was recorded; a
// file for which it returns false counts its allocated bytes as unresolved.
bool append_file_extents(int fd, std::uint64_t length, TargetExtents& out);

}  // namespace druvo
