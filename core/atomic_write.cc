/*
 * Writes the new content to a temporary file beside the target, then swaps it in with one rename.
 * Mode, content and flush all come before the rename, so a failure on the way leaves the old file
 * in place.
 */
#include "core/atomic_write.h"

#include "core/os_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

namespace druvo {

namespace {

// The process's file-creation mask, read without changing it (umask() would, racing other threads).
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The mask is printed in octal, so "0022" must be read in base 8 to give 022.
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

}  // namespace

Status replace_file(const std::filesystem::path& path, std::string_view content) {
  // The same folder means the same file system, which `rename` needs.
  std::string templ = path.string() + ".tmp-XXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));

  // The error is passed in because `close` and `unlink` may overwrite `errno`.
  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(name.data());
    return fail(os_error_text(err));
  };

  // `mkostemp` creates the file as 0600; with umask 022 a new file becomes 0644 here.
  struct stat existing {};
  mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~current_umask());
  if (::fchmod(fd, mode) != 0) return abandon(errno);

  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon(errno);
  // The descriptor is not closed a second time after a failed close, so `abandon` is not used.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(name.data());
    return fail(os_error_text(err));
  }
  if (::rename(name.data(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(name.data());
    return fail(os_error_text(err));
  }
  return Status::success();
}

}  // namespace druvo
