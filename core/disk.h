// Free and total space of the volume that holds a path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace druvo {

struct DiskSpace {
  std::uint64_t available = 0;  // bytes an unprivileged user may still write
  std::uint64_t total = 0;      // bytes of the whole volume
};

// Nothing when the volume cannot be queried (missing path, a path holding a NUL byte).
std::optional<DiskSpace> disk_space(const std::filesystem::path& path);

}  // namespace druvo
