// Who a folder is on disk. A path names whatever sits there now; the identity names the folder
// that discovery met, so removal can tell a folder swapped in since. Device and inode alone are
// not enough: a folder deleted and made again at once often gets its predecessor's inode number
// back (ext4 hands out the lowest free one), so the identity also holds what a new folder does
// not inherit: its birth time and its inode's generation number, whichever the file system keeps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/timestamp.h"

#if defined(__linux__)
struct statx;
#endif

namespace druvo {

struct DirId {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;  // 0 when unknown: no file system hands out inode 0
  // The creation time, where the file system records it. Its clock ticks coarsely (a few
  // milliseconds), so a folder made again within one tick can share it; the generation below
  // tells those apart where the file system has one.
  std::optional<Timestamp> birth;
  // The inode generation number, which changes each time an inode is reused.
  std::optional<std::uint32_t> generation;
  // The status-change time, only where neither of the above exists: a new folder never has its
  // predecessor's, but the folder itself gets a new one when an entry is added or removed
  // directly in it, so such a folder counts as another one after that.
  std::optional<Timestamp> change;

  bool known() const { return ino != 0; }
  friend bool operator==(const DirId&, const DirId&) = default;
};

// The identity of the directory at `path`, read without following a symbolic link at its end;
// unknown when the path is missing, a link or no directory.
DirId dir_id(const std::filesystem::path& path);

// The identity of the open directory `fd`, read the same way as `dir_id`; unknown when the
// system cannot tell.
DirId dir_id_of(int fd);

#if defined(__linux__)
// The statx fields the identity is made of.
unsigned dir_id_statx_mask();
// The identity of the open directory `fd` from its status `sx`, which the caller read already
// (asked for at least `dir_id_statx_mask()`): a reader that needs the folder's status anyway
// spares the second query. Unknown when `sx` is no directory's.
DirId dir_id_of(int fd, const struct statx& sx);
#endif

}  // namespace druvo
