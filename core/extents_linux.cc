// Linux reads a file's physical extents with the FIEMAP ioctl, many extents per call, continuing
// from the end of the last extent returned. Reflinked files (btrfs, XFS) report the same device
// ranges, which is how shared blocks are found.
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "core/extent_runs.h"
#include "core/extents.h"

namespace druvo {

namespace {

// Extents asked for per call: most files need one call; a fragmented one a few.
constexpr std::size_t BATCH = 128;

// The request header followed by room for BATCH answers.
struct alignas(struct fiemap) FiemapBuffer {
  unsigned char bytes[sizeof(struct fiemap) + BATCH * sizeof(struct fiemap_extent)];
  struct fiemap* head() {
    return reinterpret_cast<struct fiemap*>(bytes);
  }
};

MappedExtent mapped(const struct fiemap_extent& fe) {
  MappedExtent e;
  e.logical = fe.fe_logical;
  e.physical = fe.fe_physical;
  e.length = fe.fe_length;
  e.last = (fe.fe_flags & FIEMAP_EXTENT_LAST) != 0;
  e.no_address = (fe.fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC)) != 0;
  e.inline_data = (fe.fe_flags & FIEMAP_EXTENT_DATA_INLINE) != 0;
  return e;
}

}  // namespace

bool append_file_extents(int fd, std::uint64_t length, TargetExtents& out) {
  FiemapBuffer buf;
  std::array<MappedExtent, BATCH> batch;
  FileRunReader reader(length);
  struct fiemap* fm = buf.head();
  while (!reader.done()) {
    std::memset(fm, 0, sizeof *fm);
    fm->fm_start = reader.next();
    fm->fm_length = length - reader.next();
    fm->fm_flags = 0;  // no sync: reading never forces the file's pending writes out
    fm->fm_extent_count = BATCH;
    if (::ioctl(fd, FS_IOC_FIEMAP, fm) != 0) {
      reader.stop();
      break;
    }
    std::size_t n = std::min<std::size_t>(fm->fm_mapped_extents, BATCH);
    for (std::size_t i = 0; i < n; ++i) batch[i] = mapped(fm->fm_extents[i]);
    reader.take(std::span<const MappedExtent>(batch.data(), n), out);
  }
  return reader.recorded();
}

}  // namespace druvo
