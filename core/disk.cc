/*
 * Turns the block counts that statvfs reports into bytes.
 */
#include "core/disk.h"

#include <sys/statvfs.h>

#include "core/saturating.h"

namespace druvo {

std::optional<DiskSpace> disk_space(const std::filesystem::path& path) {
  // c_str() stops at the first NUL, so statvfs would answer for a shorter path.
  if (path.native().find('\0') != std::string::npos) return std::nullopt;
  struct statvfs vfs;
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  return DiskSpace{sat_mul(vfs.f_bavail, vfs.f_frsize), sat_mul(vfs.f_blocks, vfs.f_frsize)};
}

}  // namespace druvo
