#include "cli/signal_watch.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace druvo::cli {

namespace {

// The first signal caught by the watch that is alive (0: none). A signal handler may only touch
// a lock-free atomic, so this is the one process-wide value of the module; the removal's workers
// read it too.
std::atomic<int> CAUGHT{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void note_signal(int sig) {
  int none = 0;
  CAUGHT.compare_exchange_strong(none, sig);
}

}  // namespace

SignalWatch::SignalWatch(std::initializer_list<int> signals) {
  CAUGHT = 0;
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  // Other threads (measuring, removing) go on with their system calls as if nothing happened;
  // the wait for a key is bounded, so the signal is seen within a frame.
  action.sa_flags = SA_RESTART;
  for (int sig : signals) {
    struct sigaction old {};
    if (::sigaction(sig, &action, &old) == 0) previous_.emplace_back(sig, old);
  }
}

SignalWatch::~SignalWatch() {
  for (auto& [sig, old] : previous_) ::sigaction(sig, &old, nullptr);
}

int SignalWatch::caught() const { return CAUGHT; }

int stopped_by(int sig) {
  if (sig != SIGINT) die_by(sig);
  return 128 + SIGINT;
}

void die_by(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  std::_Exit(128 + sig);
}

}  // namespace druvo::cli
