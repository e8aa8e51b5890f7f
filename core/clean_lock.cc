#include "core/clean_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "core/home.h"
#include "core/os_error.h"
#include "core/text.h"

namespace druvo {

namespace fs = std::filesystem;

std::optional<fs::path> clean_lock_path(const char* runtime_dir, const std::optional<fs::path>& home) {
  // Only an absolute runtime folder counts, as the XDG base directory rules say; a relative one
  // would put the lock wherever the command happened to start.
  if (runtime_dir && runtime_dir[0] == '/') return fs::path(runtime_dir) / "druvo/clean.lock";
  if (home && !home->empty()) return *home / ".config/druvo/clean.lock";
  return std::nullopt;
}

namespace {

CleanLockFailed failed(const fs::path& file, int err) {
  return CleanLockFailed{"could not take the clean lock " + printable(file) + ": " + os_error_text(err)};
}

// The process id the holder wrote into the lock file, if it has written one yet.
std::optional<pid_t> holder_of(int fd) {
  char text[32];
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return std::nullopt;
  long pid = 0;
  auto [end, ec] = std::from_chars(text, text + n, pid);
  if (ec != std::errc() || pid <= 0 || end == text) return std::nullopt;
  return static_cast<pid_t>(pid);
}

}  // namespace

CleanLockOutcome take_clean_lock(const fs::path& file) {
  fs::path folder = file.parent_path();
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  // The runtime folder is shared by every program of the user; druvo's own folder in it is private.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return failed(file, errno);
  // Never through a link: the lock file is ours, wherever a link might point.
  Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return failed(file, errno);
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return CleanBusy{holder_of(fd.get())};
    return failed(file, errno);
  }
  // Who holds it, for the message of a clean that finds it taken. Best effort: the lock itself is
  // the flock, not the text.
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd.get(), 0) == 0) (void)!::pwrite(fd.get(), pid.data(), pid.size(), 0);
  return CleanLock(std::move(fd));
}

CleanLockOutcome take_clean_lock() {
  auto file = clean_lock_path(std::getenv("XDG_RUNTIME_DIR"), home_dir());
  if (!file) return CleanLockFailed{"could not take the clean lock: no home folder"};
  return take_clean_lock(*file);
}

std::string clean_lock_refusal(const CleanLockOutcome& outcome) {
  if (const auto* busy = std::get_if<CleanBusy>(&outcome)) {
    std::string who = busy->pid ? " (pid " + std::to_string(*busy->pid) + ")" : "";
    return "another clean is running" + who + "; nothing was removed";
  }
  if (const auto* f = std::get_if<CleanLockFailed>(&outcome)) return f->message + "; nothing was removed";
  return "";
}

}  // namespace druvo
