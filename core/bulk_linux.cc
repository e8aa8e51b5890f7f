// The fast reader on Linux: one getdents64 buffer per directory and one statx per entry, made
// relative to the directory's descriptor so that the kernel resolves a single name instead of a
// whole path, and no path string is built for entries that are not directories.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/bulk.h"
#include "core/dir_id.h"
#include "core/fd.h"
#include "core/mounts.h"

namespace druvo::bulk {

namespace {

// The kernel's record layout of getdents64.
struct Dirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// One buffer per thread, kept across directories: allocating 256 KiB per directory would cost
// an mmap, page faults and an munmap for every directory read.
unsigned char* thread_buffer(std::size_t size) {
  thread_local std::unique_ptr<std::uint64_t[]> buffer;
  thread_local std::size_t capacity = 0;
  if (capacity < size) {
    buffer = std::make_unique_for_overwrite<std::uint64_t[]>((size + 7) / 8);
    capacity = size;
  }
  return reinterpret_cast<unsigned char*>(buffer.get());
}

constexpr unsigned ENTRY_MASK = STATX_TYPE | STATX_MTIME | STATX_BLOCKS | STATX_NLINK | STATX_INO;

// Whether an entry begins another device (a mount, or a btrfs subvolume that removal does not
// cross either) or a mount of the same file system as the kernel reports it. The mount table has
// been asked before the entry's status was read.
bool is_mount_root(const struct statx& sx, unsigned dev_major, unsigned dev_minor) {
  if (sx.stx_dev_major != dev_major || sx.stx_dev_minor != dev_minor) return true;
  return mounts::kernel_tells_mount_roots(sx.stx_attributes_mask) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

bool is_dot_or_dotdot(const char* n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

// The descriptors kept open for sub-directories by every walk of the process.
std::atomic<int> held_folders{0};

// Keeps `fd` open for the sub-directories of the folder just read, within the budget.
std::shared_ptr<const Fd> hold(Fd fd) {
  if (held_folders.fetch_add(1, std::memory_order_relaxed) >= MAX_HELD_FOLDERS) {
    held_folders.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
  }
  return std::shared_ptr<const Fd>(new Fd(std::move(fd)), [](const Fd* f) {
    delete f;
    held_folders.fetch_sub(1, std::memory_order_relaxed);
  });
}

// Opens `path`, a folder whose parent is open as `parent` when that is not -1, never following
// a link at its end: by its last name within the parent when it has one.
int open_folder(const std::string& path, int parent) {
  constexpr int FLAGS = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
  std::size_t slash = path.rfind('/');
  if (parent >= 0 && slash != std::string::npos && slash + 1 < path.size())
    return ::openat(parent, path.c_str() + slash + 1, FLAGS);
  return ::open(path.c_str(), FLAGS);
}

}  // namespace

std::optional<Found> read_dir(const std::filesystem::path& dir, std::size_t buffer_size,
                              const mounts::MountTable& table, const Known& known) {
  const std::string& path = dir.native();
  if (buffer_size < 64 || path.find('\0') != std::string::npos) return std::nullopt;

  Fd fd(open_folder(path, known.parent));
  if (fd.get() < 0) return std::nullopt;
  Found found;
  unsigned dev_major = 0, dev_minor = 0;
  if (known.device) {
    // A folder below a root: its parent's listing read its time and its device.
    dev_major = ::major(static_cast<dev_t>(*known.device));
    dev_minor = ::minor(static_cast<dev_t>(*known.device));
  } else {
    struct statx self;
    unsigned mask = STATX_TYPE | STATX_MTIME | (known.identity ? dir_id_statx_mask() : 0);
    if (::statx(fd.get(), "", AT_EMPTY_PATH, mask, &self) != 0) return std::nullopt;
    if ((self.stx_mask & STATX_MTIME) == 0) return std::nullopt;
    auto own_time = timestamp(self.stx_mtime.tv_sec, self.stx_mtime.tv_nsec);
    if (!own_time) return std::nullopt;
    found.modified = own_time;
    dev_major = self.stx_dev_major;
    dev_minor = self.stx_dev_minor;
    if (known.identity) found.id = dir_id_of(fd.get(), self);
  }
  found.device = ::makedev(dev_major, dev_minor);
  unsigned char* buffer = thread_buffer(buffer_size);
  for (;;) {
    long n = ::syscall(SYS_getdents64, fd.get(), buffer, buffer_size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) {
      if (!found.subdirs.empty()) found.held = hold(std::move(fd));
      return found;
    }
    for (long at = 0; at < n;) {
      const auto* d = reinterpret_cast<const Dirent64*>(buffer + at);
      at += d->d_reclen;
      const char* name = d->d_name;
      if (is_dot_or_dotdot(name)) continue;
      note_entry(found, dir, name);
      // A folder where something is mounted is passed over by its name and place alone: the
      // status of a remote mount's root would wait on its server, maybe forever. (Kernels before
      // 5.8 tell bind mounts of the same file system only this way.)
      if ((d->d_type == DT_DIR || d->d_type == DT_UNKNOWN) && mounts::table_says_mount_root(table, fd.get(), name))
        continue;

      struct statx sx;
      if (::statx(fd.get(), name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, ENTRY_MASK, &sx) != 0) return std::nullopt;
      if ((sx.stx_mask & (STATX_TYPE | STATX_MTIME)) != (STATX_TYPE | STATX_MTIME)) return std::nullopt;
      // Another file system (or a bind mount) begins here: removal never enters it, so what it
      // holds is not counted as part of the folder.
      if (is_mount_root(sx, dev_major, dev_minor)) continue;
      auto time = timestamp(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
      if (!time) return std::nullopt;

      keep_newest(found.modified, time);
      if (S_ISDIR(sx.stx_mode)) {
        found.subdirs.push_back(join_name(dir, name, std::strlen(name)));
        continue;
      }
      if (S_ISLNK(sx.stx_mode)) continue;
      if (S_ISREG(sx.stx_mode)) keep_newest(found.content_modified, time);
      if ((sx.stx_mask & (STATX_BLOCKS | STATX_NLINK | STATX_INO)) != (STATX_BLOCKS | STATX_NLINK | STATX_INO))
        return std::nullopt;
      if (sx.stx_nlink > 1) {
        found.linked.push_back(
            {::makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, allocated_bytes(sx.stx_blocks), sx.stx_nlink});
        continue;
      }
      found.bytes = sat_add(found.bytes, allocated_bytes(sx.stx_blocks));
    }
  }
}

}  // namespace druvo::bulk
