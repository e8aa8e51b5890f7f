#include "core/extent_runs.h"

#include "core/saturating.h"

namespace druvo {

void FileRunReader::take(std::span<const MappedExtent> batch, TargetExtents& out) {
  if (done_) return;
  const std::uint64_t asked = next_;
  for (const MappedExtent& e : batch) {
    // Without a device address the blocks cannot be compared with anything; like a failed
    // question, this ends the file and keeps what was read before.
    if (e.no_address || e.length == 0) {
      done_ = true;
      return;
    }
    const std::uint64_t end = sat_add(e.logical, e.length);
    // An extent that ends before the question's start was already taken from an earlier answer.
    if (end <= asked) continue;
    if (e.inline_data) {
      // Inline data lives in metadata (btrfs reports device offset 0 for it): it has no range to
      // share, so its length counts as the target's own.
      out.unresolved = sat_add(out.unresolved, e.length);
    } else {
      // Compressed extents report the file's (uncompressed) length at the compressed data's
      // address: the run overstates the bytes on the device, and sharing is still found where
      // clones point at the same compressed data.
      out.extents.emplace_back(e.physical, e.length);
    }
    recorded_ = true;
    if (end > next_) next_ = end;
    if (e.last) {
      done_ = true;
      return;
    }
  }
  // Nothing new (an empty answer, or only extents already seen): the rest of the file is a hole.
  if (next_ == asked || next_ >= length_ || next_ == U64_MAX) done_ = true;
}

}  // namespace druvo
