/*
 * Builds a folder's identity from a status query and, on Linux, an ioctl for the inode generation.
 * Lookups by path or by descriptor end in the same helper, so both fill the fields by the same
 * rules. A failed query or a non-directory yields a default DirId, whose zero inode makes known()
 * false.
 */
#include "core/dir_id.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#endif

#include "core/fd.h"

namespace druvo {

#if defined(__linux__)

namespace {

constexpr unsigned MASK = STATX_TYPE | STATX_INO | STATX_BTIME | STATX_CTIME;

Timestamp time_of(const struct statx_timestamp& t) { return {t.tv_sec, t.tv_nsec}; }

// The identity of the open folder `fd`, whose statx is `sx`.
DirId identity(const struct statx& sx, int fd) {
  DirId id;
  id.dev = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
  id.ino = sx.stx_ino;
  // The kernel sets a mask bit for what it filled in; without this test a missing birth time would
  // be stored as zero.
  if (sx.stx_mask & STATX_BTIME) id.birth = time_of(sx.stx_btime);
  int generation = 0;
  // Failure just leaves the generation empty, as with the -1 that dir_id passes for an unopened
  // folder.
  if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) id.generation = static_cast<std::uint32_t>(generation);
  // Must come last: with no birth time but generation 7, change stays empty.
  if (!id.birth && !id.generation && (sx.stx_mask & STATX_CTIME)) id.change = time_of(sx.stx_ctime);
  return id;
}

}  // namespace

DirId dir_id(const std::filesystem::path& path) {
  // The generation number needs an open folder. A folder that cannot be opened (no read
  // permission) cannot be deleted either; it is named by what the path shows.
  Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.valid()) return dir_id_of(fd.get());
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, MASK, &sx) != 0 || !S_ISDIR(sx.stx_mode)) return {};
  return identity(sx, -1);
}

DirId dir_id_of(int fd) {
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, MASK, &sx) != 0) return {};
  return dir_id_of(fd, sx);
}

unsigned dir_id_statx_mask() { return MASK; }

DirId dir_id_of(int fd, const struct statx& sx) {
  if (!S_ISDIR(sx.stx_mode)) return {};
  return identity(sx, fd);
}

#else

namespace {

DirId identity(const struct stat& st) {
  DirId id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#if defined(__APPLE__)
  id.birth = Timestamp::from(st.st_birthtimespec);
#else
  // Always set here, so adding an entry directly in the folder changes its identity.
  id.change = Timestamp::from(st.st_ctim);
#endif
  return id;
}

}  // namespace

DirId dir_id(const std::filesystem::path& path) {
  struct stat st {};
  // lstat describes a link itself, so a link to a directory fails S_ISDIR.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return identity(st);
}

DirId dir_id_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return identity(st);
}

#endif

}  // namespace druvo
