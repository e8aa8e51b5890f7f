#include "core/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/os_error.h"

namespace druvo {

Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t limit) {
  // Non-blocking so that a FIFO in the file's place is refused below instead of hanging the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(os_error_text(errno));
  std::string content;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(os_error_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return fail(FILE_TOO_LARGE);
  }
  if (st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // The size said at the open is no promise: the file may grow while it is read.
      if (static_cast<std::size_t>(n) > limit - content.size()) {
        ::close(fd);
        return fail(FILE_TOO_LARGE);
      }
      content.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int err = errno;
      ::close(fd);
      return fail(os_error_text(err));
    }
  }
  ::close(fd);
  return content;
}

}  // namespace druvo
