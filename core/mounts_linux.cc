// Linux layer of the mount checks: statx reports a mount root even for a bind mount of a folder
// of the same file system, where the device numbers agree.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "core/mounts.h"

namespace druvo::mounts {

namespace {

bool kernel_says_mount_root(int dirfd, const char* name) {
  struct statx sx;
  if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0), 0, &sx) != 0)
    return false;
  // Kernels before 5.8 do not report mount roots; another file system still shows by its device.
  return (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

}  // namespace

bool is_mount_root(const std::filesystem::path& path) {
  struct stat here {}, above {};
  if (::lstat(path.c_str(), &here) != 0) return false;
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  if (::stat(parent.c_str(), &above) == 0 && above.st_dev != here.st_dev) return true;
  return kernel_says_mount_root(AT_FDCWD, path.c_str());
}

bool is_mount_root_at(int dirfd, const char* name, std::uint64_t dir_dev, std::uint64_t entry_dev) {
  if (dir_dev != entry_dev) return true;
  return kernel_says_mount_root(dirfd, name);
}

}  // namespace druvo::mounts
