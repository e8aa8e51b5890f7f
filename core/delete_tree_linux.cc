// Linux layer of the deleter: directory listings read with getdents64 into one large buffer,
// which takes far fewer system calls than readdir's small default buffer on wide folders, and
// directory identities from statx, which also tells a mount root.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstddef>
#include <cstring>

#include "core/delete_tree.h"
#include "core/mounts.h"

namespace druvo::delete_detail {

namespace {
constexpr std::size_t BATCH_BYTES = 256 * 1024;
}

DirReader::DirReader() : buf_(BATCH_BYTES) {}

long DirReader::fill(int fd) {
  pos_ = 0;
  len_ = 0;
  ssize_t n = ::getdents64(fd, buf_.data(), buf_.size());
  if (n < 0) return -1;
  len_ = static_cast<long>(n);
  return len_;
}

bool identify(int fd, DirIdentity& id) {
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO, &sx) != 0) return false;
  id.dev = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
  id.ino = sx.stx_ino;
  // Kernels before 5.8 do not report mount roots: the mount table tells a bind mount of the same
  // file system there (another file system shows by its device number anyway).
  if (mounts::kernel_tells_mount_roots(sx.stx_attributes_mask))
    id.mount_root = (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  else
    id.mount_root = mounts::table_says_mount_root(fd, "");
  return true;
}

bool DirReader::next(DirEntry& entry) {
  while (pos_ < len_) {
    const auto* d = reinterpret_cast<const struct dirent64*>(buf_.data() + pos_);
    pos_ += d->d_reclen;
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    entry.name = std::string_view(name, std::strlen(name));
    entry.is_dir = d->d_type == DT_DIR;
    entry.ino = d->d_ino;
    return true;
  }
  return false;
}

}  // namespace druvo::delete_detail
