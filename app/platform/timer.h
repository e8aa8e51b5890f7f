// Repeating and one-shot timers of the main thread. A timer sends its command to the installed
// handler (commands.h) each time it fires, looked up at that moment, so a timer made before the
// handler was replaced reaches the new one. Destroying the Timer stops it; the owner keeps it in
// its slot (SCAN_TIMER, AUTO_TIMER, ...) and replaces or resets the slot to stop it.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace druvo::platform {

class Timer {
 public:
  // Starts a timer that sends `command` with the empty sender after `seconds`, and again every
  // `seconds` when `repeats`. Main thread only; needs the application object.
  static std::unique_ptr<Timer> start(double seconds, std::string command, bool repeats);
  // The same, running `fn` instead of sending a command (view animations).
  static std::unique_ptr<Timer> start_call(double seconds, std::function<void()> fn, bool repeats);

  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Stops the timer; it never fires again. Safe to call from its own command.
  void stop();
  // True until stopped, or until a one-shot timer has fired.
  bool active() const { return active_; }
  double interval() const { return seconds_; }
  bool repeats() const { return repeats_; }
  // The command it sends; empty for a timer that runs a function.
  const std::string& command() const { return command_; }

  // Fires now, exactly as when its time comes: a one-shot timer stops first, then the command is
  // sent. Tests use it instead of waiting; the timer may be destroyed by what it runs.
  void fire();

 private:
  Timer(double seconds, std::string command, std::function<void()> fn, bool repeats);

  double seconds_;
  std::string command_;
  std::function<void()> fn_;
  bool repeats_;
  bool active_ = true;
  bool firing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QTimer* qtimer_;
};

}  // namespace druvo::platform
