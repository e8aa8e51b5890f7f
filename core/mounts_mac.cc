// macOS layer of the mount checks: a mount shows by its device number.
#include <sys/stat.h>

#include "core/mounts.h"

namespace druvo::mounts {

bool is_mount_root(const std::filesystem::path& path) {
  std::optional<std::uint64_t> device;
  return is_mount_root(path, device);
}

bool is_mount_root(const std::filesystem::path& path, std::optional<std::uint64_t>& device) {
  device.reset();
  struct stat here {}, above {};
  if (::lstat(path.c_str(), &here) != 0) return false;
  device = static_cast<std::uint64_t>(here.st_dev);
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  return ::stat(parent.c_str(), &above) == 0 && above.st_dev != here.st_dev;
}

bool is_mount_root_at(int, const char*, std::uint64_t dir_dev, std::uint64_t entry_dev) { return dir_dev != entry_dev; }

// macOS has no mount table file and no statx: the device number is the whole answer.
bool kernel_tells_mount_roots(std::uint64_t) { return false; }
void pretend_older_kernel(bool) {}
bool table_says_mount_root(int, const char*) { return false; }
bool table_says_mount_root(const MountTable&, int, const char*) { return false; }

}  // namespace druvo::mounts
