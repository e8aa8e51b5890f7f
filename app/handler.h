// The application's single command target. Every control, menu item, timer and background
// hand-back sends it one of its 35 commands through the platform's dispatch; each command
// decodes the sender's tag or value and calls one operation of the logic, which ends by
// updating the views.
#pragma once

#include <memory>
#include <string_view>

#include "app/commands.h"
#include "app/platform/commands.h"
#include "app/platform/timer.h"
#include "app/presentation.h"

namespace druvo::app {

class MenuHandler : public platform::CommandHandler {
 public:
  MenuHandler(Presentation& view, Desktop& desktop) : view_(view), desktop_(desktop) {}

  // The platform's dispatch: a selector name the handler does not answer is ignored.
  void perform(std::string_view selector, const platform::Sender& sender) override;
  void send(Command command, const platform::Sender& sender = {});

  Presentation& view() { return view_; }
  Desktop& desktop() { return desktop_; }

 private:
  Presentation& view_;
  Desktop& desktop_;
};

// Puts the handler into the platform's HANDLER slot, replacing any earlier one; `nullptr`
// empties it.
void install_handler(std::unique_ptr<MenuHandler> handler);
// The installed handler, or nullptr before start-up has made one.
MenuHandler* handler();

// The handler's views and desktop, or stand-ins that do nothing (and answer "closed", "not
// patched") while no handler is installed.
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
