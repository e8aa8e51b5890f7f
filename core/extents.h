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

// A file with more than one name (hard links), as one target holds it. Its runs are also in the
// target's `extents`; what the record adds is how many of its names the target holds, so that
// the names elsewhere can be told apart: a file whose names are not all inside the targets
// being compared (pnpm links every installed file to its content store) is never freed by
// removing them.
struct LinkedExtents {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::uint64_t nlink = 0;       // names the file has on its volume
  std::uint64_t names = 0;       // of them, met inside the target
  std::uint64_t unresolved = 0;  // allocated bytes when none of its extents could be read
  std::uint64_t first = 0;       // its runs: `extents[first, first + count)`
  std::uint64_t count = 0;

  friend bool operator==(const LinkedExtents&, const LinkedExtents&) = default;
};

// What was read for one target.
struct TargetExtents {
  // The physical ranges occupied by the target's regular files, in the order read.
  std::vector<PhysicalRun> extents;
  // Bytes the target occupies that have no device range to compare: allocated bytes of files
  // none of whose extents could be read, and data stored inside file system metadata. They count
  // as the target's own.
  std::uint64_t unresolved = 0;
  // Every non-empty regular file with more than one name, once however many names it has here.
  // A file of these whose extents could not be read adds to its own `unresolved`, not the above.
  std::vector<LinkedExtents> linked;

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
// device a target lies on. A linked file with names outside all of `targets` is shared with the
// position `targets.size()`, which stands for "outside" and is never selected, so removing any
// of the targets never counts it as freed. Pure.
Attribution combine(const std::vector<TargetExtents>& targets);

// Platform layer: appends the physical runs of the open regular file `fd`, `length` bytes long,
// to `out`, in logical order. Returns whether at least one run (or inline data) was recorded; a
// file for which it returns false counts its allocated bytes as unresolved.
bool append_file_extents(int fd, std::uint64_t length, TargetExtents& out);

}  // namespace druvo
