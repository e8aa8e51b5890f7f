// The application's single command target. Every control, menu item, timer and background
// hand-back sends it one of its 35 commands; each decodes the sender's tag or value and calls
// one operation of the logic, which ends by updating the views.
#pragma once

#include <memory>
#include <string_view>

#include "app/commands.h"
#include "app/presentation.h"

namespace druvo::app {

class MenuHandler {
 public:
  MenuHandler(Presentation& view, Desktop& desktop) : view_(view), desktop_(desktop) {}

  void send(Command command, const Sender& sender = {});
  // The same by selector name; false (and nothing done) for a name the handler does not answer.
  bool perform(std::string_view selector, const Sender& sender = {});

  Presentation& view() { return view_; }
  Desktop& desktop() { return desktop_; }

 private:
  Presentation& view_;
  Desktop& desktop_;
};

// HANDLER, the main thread's slot for the one handler: installing replaces (and destroys) any
// earlier one; `nullptr` empties it.
void install_handler(std::unique_ptr<MenuHandler> handler);
MenuHandler* handler();

// The handler's views and desktop, or stand-ins that do nothing (and answer "closed", "not
// patched", "no timer") while no handler is installed.
Presentation& view();
Desktop& desktop();

// The timer service: schedules through the installed handler's desktop; nothing is scheduled
// while no handler is installed.
void schedule(TimerSlot slot, double seconds, Command command, bool repeats);
void stop_timer(TimerSlot slot);

}  // namespace druvo::app
