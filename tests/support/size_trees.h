// Expected figures of small file trees, computed from the file system itself, and very deep
// chains of folders built and removed without recursion (their paths exceed PATH_MAX).
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/timestamp.h"

namespace druvo::testing {

namespace fs = std::filesystem;

// 512 × the allocated blocks of `p` itself (not following a link).
inline std::uint64_t allocated(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) throw std::runtime_error("lstat failed: " + p.string());
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

inline Timestamp mtime(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) throw std::runtime_error("lstat failed: " + p.string());
  return Timestamp::from(st.st_mtim);
}

// What a size walk of `root` must find: allocated bytes of everything below it that is neither a
// directory nor a symbolic link, and the newest time of the root and every entry below it.
struct TreeFigures {
  std::uint64_t bytes = 0;       // files and other non-directories, links excluded
  std::uint64_t all_bytes = 0;   // every entry, the root, directories and links included
  Timestamp newest;              // of the root and every entry
  std::optional<Timestamp> newest_file;  // of the regular files
};

inline TreeFigures figures(const fs::path& root) {
  TreeFigures f;
  f.all_bytes = allocated(root);
  f.newest = mtime(root);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    auto t = mtime(p);
    if (t > f.newest) f.newest = t;
    f.all_bytes += allocated(p);
    if (it->is_symlink() || it->is_directory()) continue;
    f.bytes += allocated(p);
    if (it->is_regular_file() && (!f.newest_file || t > *f.newest_file)) f.newest_file = t;
  }
  return f;
}

// Builds `levels` nested folders named "d" below `root` (root/d/d/d/...) with a 5000-byte file
// "f" in the deepest, relative to open descriptors so the depth is not limited by path length.
// Answers the allocated bytes of the whole chain, root included, and its newest time.
inline std::pair<std::uint64_t, Timestamp> make_deep_chain(const fs::path& root, std::size_t levels) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open failed");
  for (std::size_t i = 0; i < levels; ++i) {
    if (::mkdirat(fd, "d", 0755) != 0) throw std::runtime_error("mkdirat failed");
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (next < 0) throw std::runtime_error("openat failed");
    fd = next;
  }
  int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  std::string data(5000, 'x');
  if (file < 0 || ::write(file, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
    throw std::runtime_error("write failed");
  ::close(file);
  ::close(fd);
  // Measured after building: creating a child changes its parent's time.
  std::uint64_t bytes = 0;
  Timestamp newest;
  fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; i <= levels + 1; ++i) {
    struct stat st;
    if (i == levels + 1) {
      ::fstatat(fd, "f", &st, AT_SYMLINK_NOFOLLOW);
    } else {
      ::fstat(fd, &st);
    }
    bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
    if (Timestamp::from(st.st_mtim) > newest) newest = Timestamp::from(st.st_mtim);
    if (i >= levels) continue;
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  ::close(fd);
  return {bytes, newest};
}

// A private tmpfs mounted on a folder for the lifetime of the object. Deep or large fixtures go
// there: unmounting frees them at once, where removing 100,000 nested folders one by one from a
// disk volume takes minutes.
class ScratchTmpfs {
 public:
  explicit ScratchTmpfs(const fs::path& dir, const std::string& size = "512m") : dir_(dir) {
    fs::create_directories(dir);
    mounted_ = ::mount("druvo-scratch", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~ScratchTmpfs() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  ScratchTmpfs(const ScratchTmpfs&) = delete;
  ScratchTmpfs& operator=(const ScratchTmpfs&) = delete;
  bool mounted() const { return mounted_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

}  // namespace druvo::testing
