// Mount points: where another file system, or a bind mount of a folder from anywhere, begins.
// What lies beyond one is not part of the folder it sits in: discovery never offers a mount point
// (nor a folder reached through one below a scan root), measurement does not count what is
// mounted inside a target, and removal never enters or removes one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace druvo::mounts {

// Whether `path` (a symbolic link at its end not followed) is the root of a mount: another device
// than its parent folder, or a mount root as the kernel reports it (bind mounts of the same file
// system included). False when it cannot be examined.
bool is_mount_root(const std::filesystem::path& path);

// Whether the entry `name` of the open directory `dirfd`, whose device is `dir_dev` and whose
// status `entry_dev` was read, is the root of a mount. Costs a system call only for a
// directory on the same device (where only the kernel can tell a bind mount).
bool is_mount_root_at(int dirfd, const char* name, std::uint64_t dir_dev, std::uint64_t entry_dev);

// One line of /proc/self/mountinfo, the fields a person recognises a mount by.
struct MountInfo {
  std::string root;         // the folder of the source file system that is mounted
  std::string mount_point;  // where it is mounted
  std::string fs_type;
  std::string source;       // the device or name it was mounted from
};

// Reads one mountinfo line ("36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw");
// octal escapes ("\040" for a space) are decoded. Nothing for a line that does not have the
// fields.
std::optional<MountInfo> parse_mountinfo_line(std::string_view line);

// The mount whose mount point is `path` (compared as real paths), from the system's table.
std::optional<MountInfo> mount_at(const std::filesystem::path& path);

// How a mount is named to a person: "the mount point of tmpfs (tmpfs)", "the mount point of
// /dev/sda1:/srv/shared (ext4)", or "a mount point" when the system's table does not list it.
std::string describe(const std::filesystem::path& path);

// How removal names a mount it refuses: "mount point of tmpfs (tmpfs); nothing was removed",
// "mount point of /dev/sda1:/srv/shared (ext4); nothing was removed".
std::string refusal_text(const std::filesystem::path& path);

}  // namespace druvo::mounts
