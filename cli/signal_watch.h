// Catching the signals that end a program from its terminal, so that the program can finish
// what it has in hand first: give the terminal back, or end a removal after the current target.
#pragma once

#include <csignal>
#include <initializer_list>
#include <vector>

namespace druvo::cli {

// While it lives, the given signals are caught instead of ending the process; the first one
// caught is kept. The previous handlers come back when it goes. One watch at a time.
class SignalWatch {
 public:
  explicit SignalWatch(std::initializer_list<int> signals);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // The first signal caught so far, or 0.
  int caught() const;

 private:
  std::vector<std::pair<int, struct sigaction>> previous_;
};

// The exit status of a command a caught signal stopped: Ctrl+C (SIGINT) ends it with 130 once
// it has said what it did; any other signal ends the process by that signal (`die_by`).
int stopped_by(int sig);

// Ends the process by `sig` as if it had never been caught (its default action), so that the
// parent (a shell, a script) sees the status it expects.
[[noreturn]] void die_by(int sig);

}  // namespace druvo::cli
