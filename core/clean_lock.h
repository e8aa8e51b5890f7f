// One removal at a time per user: `druvo clean`, `druvo clean-old` (by hand or from the systemd
// timer) and the tray application's automatic clean each hold an flock(2) on one file while they
// remove. Two removals at once would each measure and remove the same folders, report space the
// other freed and race on the caches; the second one is better told "not now" and left to the
// next run. The lock goes when its holder ends, however it ends, so a crashed clean never blocks
// the next one.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "core/fd.h"

namespace druvo {

// $XDG_RUNTIME_DIR/druvo/clean.lock (shared by the desktop session and the user's services),
// else ~/.config/druvo/clean.lock beside the configuration; nothing without either folder.
// `runtime_dir` is the value of XDG_RUNTIME_DIR (null or empty when unset).
std::optional<std::filesystem::path> clean_lock_path(const char* runtime_dir,
                                                     const std::optional<std::filesystem::path>& home);

// The lock, held until this object goes (the descriptor closes).
class CleanLock {
 public:
  explicit CleanLock(Fd fd) : fd_(std::move(fd)) {}

 private:
  Fd fd_;
};

// Another process holds the lock; `pid` is the one it wrote into the file, when it got that far.
struct CleanBusy {
  std::optional<pid_t> pid;
};

// The lock file could not be made or opened (a read-only home): nothing is removed then either,
// since nobody could tell whether another clean is running.
struct CleanLockFailed {
  std::string message;
};

using CleanLockOutcome = std::variant<CleanLock, CleanBusy, CleanLockFailed>;

// Takes the lock at `file` without waiting, making its folder (mode 0700) when missing. The lock
// descriptor is closed on exec, so no program started while it is held keeps it.
CleanLockOutcome take_clean_lock(const std::filesystem::path& file);

// Takes the lock at the user's place (`clean_lock_path` of this process's environment and home).
CleanLockOutcome take_clean_lock();

// The line a clean that did not get the lock prints, ending "nothing was removed"; empty when
// `outcome` holds the lock.
std::string clean_lock_refusal(const CleanLockOutcome& outcome);

}  // namespace druvo
