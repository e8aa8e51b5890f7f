// The application's single command target. Every control, menu item, timer and background
// hand-back sends it one of its 35 commands through the platform's dispatch; each command
// decodes the sender's tag or value and calls one operation of the logic, which ends by
// updating the views.
#pragma once

#include <memory>
#include <string_view>

#include "app/logic/commands.h"
#include "app/logic/presentation.h"
#include "app/logic/services.h"
#include "app/platform/commands.h"

namespace druvo::app {

class MenuHandler : public platform::CommandHandler, public Services {
 public:
  MenuHandler(Presentation& view, Desktop& desktop) : view_(view), desktop_(desktop) {}

  // The platform's dispatch: a selector name the handler does not answer is ignored.
  void perform(std::string_view selector, const platform::Sender& sender) override;
  void send(Command command, const platform::Sender& sender = {}) override;

  Presentation& view() override { return view_; }
  Desktop& desktop() override { return desktop_; }

 private:
  Presentation& view_;
  Desktop& desktop_;
};

// Puts the handler into the platform's HANDLER slot, replacing any earlier one; `nullptr`
// empties it.
void install_handler(std::unique_ptr<MenuHandler> handler);
// The installed handler, or nullptr before start-up has made one.
MenuHandler* handler();

}  // namespace druvo::app
