// macOS answers one contiguous run per F_LOG2PHYS_EXT call: the run at a logical offset, its
// length and its device offset. Clones share device offsets, which is how shared blocks are found.
#if defined(__APPLE__)

#include <fcntl.h>

#include "core/extents.h"
#include "core/saturating.h"

namespace druvo {

bool append_file_extents(int fd, std::uint64_t length, TargetExtents& out) {
  bool recorded = false;
  std::uint64_t offset = 0;
  while (offset < length) {
    struct log2phys l2p {};
    l2p.l2p_flags = 0;
    l2p.l2p_contigbytes = static_cast<off_t>(length - offset);
    l2p.l2p_devoffset = static_cast<off_t>(offset);
    if (::fcntl(fd, F_LOG2PHYS_EXT, &l2p) == -1) break;
    if (l2p.l2p_contigbytes < 1 || l2p.l2p_devoffset < 0) break;
    const auto run = static_cast<std::uint64_t>(l2p.l2p_contigbytes);
    out.extents.emplace_back(static_cast<std::uint64_t>(l2p.l2p_devoffset), run);
    recorded = true;
    offset = sat_add(offset, run);
  }
  return recorded;
}

}  // namespace druvo

#endif  // __APPLE__
