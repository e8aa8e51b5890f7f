// The hand-back to the main thread: background stages queue a plain function that runs on the
// thread that owns the state, one at a time and in the order queued (the platform's main queue).
#pragma once

#include <functional>

#include "app/logic/commands.h"

namespace druvo::app::mainthread {

// Queues `fn` to run once on the main thread. Callable from any thread.
void run_on_main(std::function<void()> fn);

// Queues a hand-back: when it runs it sends `command` with the empty sender to the handler
// installed at that moment, or does nothing when there is none.
void hand_back(Command command);

}  // namespace druvo::app::mainthread
