// The hand-back to the main thread: background stages queue a plain function that runs on the
// thread that owns the state, one at a time and in the order queued.
#pragma once

#include <functional>

#include "app/commands.h"

namespace druvo::app::mainthread {

// A queue whose functions run on the main thread, one at a time, in order.
class MainQueue {
 public:
  virtual ~MainQueue() = default;
  // May be called from any thread.
  virtual void post(std::function<void()> fn) = 0;
};

// Sets the process's main queue (start-up, or a test); `nullptr` removes it. Functions posted
// while no queue is set are dropped.
void set_main_queue(MainQueue* queue);

// Queues `fn` to run once on the main thread.
void run_on_main(std::function<void()> fn);

// Queues a hand-back: when it runs it sends `command` with a nil sender to the handler in
// HANDLER, or does nothing when there is none.
void hand_back(Command command);

}  // namespace druvo::app::mainthread
