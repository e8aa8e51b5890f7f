// Mount points: where another file system, or a bind mount of a folder from anywhere, begins.
// What lies beyond one is not part of the folder it sits in: discovery never offers a mount point
// (nor a folder reached through one below a scan root), measurement does not count what is
// mounted inside a target, and removal never enters or removes one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace druvo::mounts {

// Whether `path` (a symbolic link at its end not followed) is the root of a mount, bind mounts of
// the same file system included: as the kernel reports it, or, on kernels that do not (before
// 5.8), as the mount table says. A btrfs subvolume has a device number of its own but is no
// mount: it is not one here. False when it cannot be examined.
bool is_mount_root(const std::filesystem::path& path);
// The same, with the device of the entry at `path` (a link at its end not followed) read by the
// same query into `device`; nothing there when it cannot be examined.
bool is_mount_root(const std::filesystem::path& path, std::optional<std::uint64_t>& device);

// Whether the entry `name` of the open directory `dirfd`, whose device is `dir_dev` and whose
// status `entry_dev` was read, begins something removal does not enter: another device (a mount,
// or a btrfs subvolume) or a mount root. Costs a system call only for a directory on the same
// device (where only the kernel or the mount table can tell a bind mount).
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

// Whether a file system of this type answers from a server or a user-space daemon (nfs, cifs,
// sshfs and every other FUSE file system, 9p, ceph, ...): a server gone or a daemon stopped makes
// every look inside it wait, maybe forever.
bool is_remote_or_fuse(std::string_view fs_type);

inline constexpr const char* DEFAULT_MOUNTINFO = "/proc/self/mountinfo";

// The mounts of a mountinfo file, for answers by path that never touch the mounts themselves.
class MountTable {
 public:
  MountTable() = default;
  // From the lines of a mountinfo file; lines that do not parse are left out.
  static MountTable parse(std::string_view text);
  // Reads `mountinfo`; an empty table when it cannot be read.
  static MountTable read(const std::filesystem::path& mountinfo = DEFAULT_MOUNTINFO);

  bool empty() const { return mounts_.empty(); }
  // The mount on top at `real_path` (every link resolved, no trailing slash), or nothing.
  const MountInfo* at(std::string_view real_path) const;
  // Whether some mount point has this last name: a cheap test before a path is resolved.
  bool has_name(std::string_view name) const { return names_.count(std::string(name)) != 0; }
  // The mounts on top at the mount points strictly below the folder `real_dir`, in table order.
  std::vector<const MountInfo*> below(std::string_view real_dir) const;
  // The innermost mount at or above `real_path` whose file system is remote or FUSE, or nothing.
  const MountInfo* remote_holding(std::string_view real_path) const;

 private:
  std::vector<MountInfo> mounts_;
  std::unordered_map<std::string, std::size_t> top_;  // mount point → its last line
  std::unordered_set<std::string> names_;
};

// The system's mount table, shared by every reader: read again only when the kernel reports a
// change of it (poll on the open file), so that asking costs one system call.
std::shared_ptr<const MountTable> system_table();

// Whether mount roots come from the kernel's statx attribute, given the attributes mask statx
// answered: false on kernels before 5.8, and while tests pretend to run on one.
bool kernel_tells_mount_roots(std::uint64_t attributes_mask);
// Makes `kernel_tells_mount_roots` answer false (the older kernels' answers) while set.
void pretend_older_kernel(bool on);

// Whether the entry `name` of the open directory `dirfd` is a mount point in the system's table
// (the older kernels' answer). Resolves the directory's path only when some mount point has the
// entry's name.
bool table_says_mount_root(int dirfd, const char* name);
// The same with `table` already at hand, for readers that ask for many entries.
bool table_says_mount_root(const MountTable& table, int dirfd, const char* name);

// The mount whose mount point is `path` (compared as real paths), from the system's table.
std::optional<MountInfo> mount_at(const std::filesystem::path& path);

// How a mount is named to a person: "the mount point of tmpfs (tmpfs)", "the mount point of
// /dev/sda1:/srv/shared (ext4)", or "a mount point" when the system's table does not list it.
std::string describe(const std::filesystem::path& path);

// How removal names a mount it refuses: "mount point of tmpfs (tmpfs); nothing was removed",
// "mount point of /dev/sda1:/srv/shared (ext4); nothing was removed".
std::string refusal_text(const std::filesystem::path& path);

}  // namespace druvo::mounts
