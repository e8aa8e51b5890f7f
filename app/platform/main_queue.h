// The main-queue hand-back: background threads never touch application state; they queue a
// function (or a command) to run on the main thread, where the event loop runs queued work one
// item at a time, in the order it was queued (across all threads, by the time of queueing).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace druvo::platform {

// Queues `fn` to run once on the main thread, after everything queued before it. Callable from
// any thread. Without a running application (and no test queue) the call is dropped.
void post_to_main(std::function<void()> fn);

// Queues a hand-back: on the main thread, `command` is sent with the empty sender to the handler
// installed at that moment, and dropped when there is none.
void post_command(std::string command);

// Where queued work goes. The application uses the Qt event loop; tests install a ManualQueue
// and run the queued work themselves, one item at a time, without an event loop.
class MainQueue {
 public:
  virtual ~MainQueue() = default;
  virtual void post(std::function<void()> fn) = 0;
};

// Sends later `post_to_main` calls to `queue` (owned by the caller, kept alive while installed);
// nullptr restores the event-loop queue.
void set_main_queue(MainQueue* queue);

// A queue drained by hand, for tests. Thread-safe to post to; run it on the main thread.
class ManualQueue : public MainQueue {
 public:
  void post(std::function<void()> fn) override;
  // Runs the oldest queued item; false when the queue was empty.
  bool run_one();
  // Runs items until the queue is empty, including items queued while running; returns how many.
  std::size_t run_all();
  std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> items_;
};

// Installs a ManualQueue for the lifetime of the object and restores the previous queue after.
class ScopedManualQueue : public ManualQueue {
 public:
  ScopedManualQueue();
  ~ScopedManualQueue() override;
  ScopedManualQueue(const ScopedManualQueue&) = delete;
  ScopedManualQueue& operator=(const ScopedManualQueue&) = delete;

 private:
  MainQueue* previous_;
};

}  // namespace druvo::platform
