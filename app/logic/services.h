// What the logic reaches through the installed command target: its views and desktop, and the
// main-thread timers that send it commands. The logic (actions, tasks, automatic clean) includes
// this and never the dispatcher, which is the one module that calls into the logic.
#pragma once

#include "app/logic/commands.h"
#include "app/logic/presentation.h"
#include "app/platform/commands.h"
#include "app/platform/timer.h"

namespace druvo::app {

// What the installed command target hands out.
class Services {
 public:
  virtual ~Services() = default;
  virtual Presentation& view() = 0;
  virtual Desktop& desktop() = 0;
  virtual void send(Command command, const platform::Sender& sender) = 0;
};

// The installed command target, or nullptr before start-up has made one.
Services* installed_services();

// The installed target's views and desktop, or stand-ins that do nothing (and answer "closed",
// "not patched") while none is installed.
Presentation& view();
Desktop& desktop();

// Main-thread timers of the logic, one slot each.
enum class TimerSlot { Scan, AutoClean, Hold, DiscoverySweep };

// The timer service: a timer in `slot` sending `command` to the handler after `seconds`, once or
// repeatedly, replacing the slot's timer. Nothing is scheduled while no handler is installed.
void schedule(TimerSlot slot, double seconds, Command command, bool repeats);
// Stops the slot's timer and empties the slot.
void stop_timer(TimerSlot slot);
// The slot's timer while it holds one (tests fire it instead of waiting).
platform::Timer* timer(TimerSlot slot);
void stop_all_timers();

}  // namespace druvo::app
