// Linux layer of the mount checks: statx reports a mount root even for a bind mount of a folder
// of the same file system, where the device numbers agree. Kernels before 5.8 do not report it;
// there the mount table answers instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "core/mounts.h"

namespace druvo::mounts {

namespace {

// Set by tests to walk the older kernels' path on any kernel.
std::atomic<bool> pretending_older_kernel{false};

// The real path of an open directory, as the kernel names it.
std::optional<std::string> path_of(int dirfd) {
  std::string link = "/proc/self/fd/" + std::to_string(dirfd);
  char buffer[4096];
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

bool says_mount_root(int dirfd, const char* name) {
  struct statx sx;
  if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0), 0, &sx) != 0)
    return false;
  if (kernel_tells_mount_roots(sx.stx_attributes_mask)) return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return table_says_mount_root(dirfd, name);
}

}  // namespace

bool kernel_tells_mount_roots(std::uint64_t attributes_mask) {
  return (attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && !pretending_older_kernel.load(std::memory_order_relaxed);
}

void pretend_older_kernel(bool on) { pretending_older_kernel.store(on); }

bool table_says_mount_root(int dirfd, const char* name) { return table_says_mount_root(*system_table(), dirfd, name); }

bool table_says_mount_root(const MountTable& table, int dirfd, const char* name) {
  std::string_view entry(name);
  std::string_view last = entry.substr(entry.rfind('/') == std::string_view::npos ? 0 : entry.rfind('/') + 1);
  if (!last.empty() && !table.has_name(last)) return false;
  std::error_code ec;
  std::filesystem::path real;
  if (dirfd == AT_FDCWD || entry.starts_with('/')) {
    // A path: its folder resolved, its last name kept, so a link there is not followed.
    std::filesystem::path p(entry);
    std::filesystem::path parent = p.parent_path().empty() ? "." : p.parent_path();
    real = std::filesystem::canonical(parent, ec) / p.filename();
  } else {
    std::optional<std::string> dir = path_of(dirfd);
    if (!dir) return false;
    real = entry.empty() ? std::filesystem::path(*dir) : std::filesystem::path(*dir) / entry;
  }
  if (ec) return false;
  return table.at(real.native()) != nullptr;
}

bool is_mount_root(const std::filesystem::path& path) {
  std::optional<std::uint64_t> device;
  return is_mount_root(path, device);
}

bool is_mount_root(const std::filesystem::path& path, std::optional<std::uint64_t>& device) {
  device.reset();
  // One status query tells both what the entry is (a link is never a mount root here) and, on
  // kernels since 5.8, whether a mount begins there.
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) != 0) return false;
  device = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
  if ((sx.stx_mask & STATX_TYPE) == 0 || S_ISLNK(sx.stx_mode)) return false;
  if (kernel_tells_mount_roots(sx.stx_attributes_mask)) return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return table_says_mount_root(AT_FDCWD, path.c_str());
}

bool is_mount_root_at(int dirfd, const char* name, std::uint64_t dir_dev, std::uint64_t entry_dev) {
  if (dir_dev != entry_dev) return true;
  return says_mount_root(dirfd, name);
}

}  // namespace druvo::mounts
