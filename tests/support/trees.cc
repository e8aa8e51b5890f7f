/*
 * Builds deep, wide or protected trees and measures what is left of them. The measuring functions
 * share walk_at, which visits entries through directory descriptors, and the builders create
 * entries relative to an open folder instead of by growing paths. The guards at the end change the
 * state of the file system in their constructors and take it back in their destructors, but only
 * when the change succeeded, so a test has to ask active() before it relies on one.
 */
#include "tests/support/trees.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace druvo::testing {

namespace {

// Reads errno, so it has to be called directly after the call that failed.
[[noreturn]] void die(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Calls `visit(dirfd, name, stat)` for every entry below the open directory `fd`, depth first,
// iteratively and by descriptor, so deep trees neither overflow the stack nor PATH_MAX.
template <typename Visit>
void walk_at(int fd, Visit visit) {
  // Holds one open stream for each level from the root to the current folder. From fdopendir on,
  // the stream owns the descriptor, and closedir closes both.
  std::vector<DIR*> stack;
  DIR* d = ::fdopendir(fd);
  if (!d) die("fdopendir");
  stack.push_back(d);
  while (!stack.empty()) {
    DIR* top = stack.back();
    struct dirent* e = ::readdir(top);
    if (!e) {
      ::closedir(top);
      stack.pop_back();
      continue;
    }
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // An entry that vanished between readdir and here is passed over, so a tree can be walked
    // while something deletes from it.
    if (::fstatat(::dirfd(top), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    visit(st);
    if (S_ISDIR(st.st_mode)) {
      int child = ::openat(::dirfd(top), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The folder itself has been visited by now, so one that cannot be opened still counts,
      // without its contents.
      if (child < 0) continue;
      DIR* cd = ::fdopendir(child);
      if (!cd) {
        ::close(child);
        continue;
      }
      stack.push_back(cd);
    }
  }
}

}  // namespace

std::uint64_t tree_bytes(const fs::path& root) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  std::uint64_t total = 0;
  walk_at(fd, [&](const struct stat& st) {
    // Blocks are counted in units of 512 bytes, whatever the block size of the file system: a file
    // with 8 blocks adds 4096.
    if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) total += 512 * static_cast<std::uint64_t>(st.st_blocks);
  });
  return total;
}

long count_entries(const fs::path& root) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  long n = 0;
  walk_at(fd, [&](const struct stat&) { ++n; });
  return n;
}

void make_deep_tree(const fs::path& root, std::size_t levels) {
  fs::create_directories(root);
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) die("open " + root.string());
  for (std::size_t i = 0; i < levels; ++i) {
    // Each level is made relative to the one above it, so only the name "d" is ever passed. With
    // levels = 3 the file ends up at root/d/d/d/leaf. A "d" that already exists makes this throw.
    if (::mkdirat(fd, "d", 0755) != 0) die("mkdirat");
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (next < 0) die("openat");
    fd = next;
  }
  int f = ::openat(fd, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (f < 0 || ::write(f, "leaf", 4) != 4) die("leaf");
  ::close(f);
  ::close(fd);
}

void make_wide_dir(const fs::path& dir, std::size_t files, std::size_t dirs) {
  fs::create_directories(dir);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) die("open " + dir.string());
  for (std::size_t i = 0; i < files; ++i) {
    // Names count from zero: files = 2 and dirs = 1 give f0, f1 and d0.
    std::string name = "f" + std::to_string(i);
    int f = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (f < 0) die("create " + name);
    ::close(f);
  }
  for (std::size_t i = 0; i < dirs; ++i) {
    std::string name = "d" + std::to_string(i);
    if (::mkdirat(fd, name.c_str(), 0755) != 0) die("mkdir " + name);
  }
  ::close(fd);
}

std::optional<fs::path> memory_tmp() {
  fs::path shm = "/dev/shm";
  if (::access(shm.c_str(), W_OK | X_OK) == 0 && fs::is_directory(shm)) return shm;
  return std::nullopt;
}

std::size_t open_descriptor_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n - 1;  // the iterator's own descriptor
}

namespace {

bool set_immutable_flag(const fs::path& path, bool on) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOFOLLOW
  // makes a symbolic link fail instead of changing its target.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // The flags are read first and only this bit is changed, because the set call replaces the
    // whole set.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

ImmutableGuard::ImmutableGuard(const fs::path& path) : path_(path) { active_ = set_immutable_flag(path, true); }

ImmutableGuard::~ImmutableGuard() {
  if (active_) set_immutable_flag(path_, false);
}

BindMount::BindMount(const fs::path& from, const fs::path& to) : to_(to) {
  active_ = ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

BindMount::~BindMount() {
  // MNT_DETACH takes the mount out of the tree at once, even while something still has a file open
  // on it.
  if (active_) ::umount2(to_.c_str(), MNT_DETACH);
}

TmpfsMount::TmpfsMount(const fs::path& dir) : dir_(dir) {
  active_ = ::mount("druvo-test", dir.c_str(), "tmpfs", 0, "size=16m") == 0;
}

TmpfsMount::~TmpfsMount() {
  if (active_) ::umount2(dir_.c_str(), MNT_DETACH);
}

bool TmpfsMount::make_read_only() {
  // A remount changes the flags of the existing mount, so files already in it stay, and the
  // destructor unmounts it as before.
  return active_ && ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace druvo::testing
