// Another clean, as far as the removal lock can tell: a forked child that takes the lock at a
// path with the product's own code and holds it until this object goes. The child is told to let
// go through a pipe, so no test waits on a timer for the lock.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <variant>

#include "core/clean_lock.h"

namespace druvo::testing {

class CleanLockHolder {
 public:
  explicit CleanLockHolder(const std::filesystem::path& file) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      CleanLockOutcome lock = take_clean_lock(file);
      char held = std::holds_alternative<CleanLock>(lock) ? 'y' : 'n';
      (void)!::write(ready[1], &held, 1);
      char c;
      (void)!::read(release[0], &c, 1);  // until the parent closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char held = 'n';
    if (pid_ > 0 && ::read(ready[0], &held, 1) == 1) holding_ = held == 'y';
    ::close(ready[0]);
  }
  ~CleanLockHolder() { let_go(); }
  CleanLockHolder(const CleanLockHolder&) = delete;
  CleanLockHolder& operator=(const CleanLockHolder&) = delete;

  // Whether the child took the lock.
  bool holding() const { return holding_; }
  pid_t pid() const { return pid_; }

  // Ends the child, and with it its lock.
  void let_go() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    holding_ = false;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool holding_ = false;
};

}  // namespace druvo::testing
