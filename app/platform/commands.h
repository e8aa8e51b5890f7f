// Command dispatch: every control, menu item, timer and background hand-back of the application
// names a command ("handleToggleItem:", "quit:") and sends it, with a small description of its
// sender, to the one handler installed at start-up. Controls never call application logic
// directly, so the logic can be driven in tests by sending the same commands.
//
// Main thread only: `send` runs the handler synchronously; background threads use
// `post_command` (main_queue.h), which queues the send onto the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

namespace druvo::platform {

// What a command knows about the control that sent it. A command sent by a timer or a
// background hand-back has the empty sender: tag 0, no value.
struct Sender {
  // The control's integer tag: which row, group or choice is meant (0 when none).
  int tag = 0;
  // A slider's value when it was released; nothing for other controls.
  std::optional<double> value;
};

// The mouse event that caused the command being handled, when one did.
struct Event {
  bool right_button = false;  // the right mouse button went down
  bool control = false;       // the Control modifier was held
};

// The application's single command target.
class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  // Runs `command` for `sender`. A handler ignores commands it does not know.
  virtual void perform(std::string_view command, const Sender& sender) = 0;
};

// Installs the handler (the HANDLER slot), destroying any earlier one. Passing nothing empties
// the slot; commands sent afterwards are dropped.
void install_handler(std::unique_ptr<CommandHandler> handler);

// The installed handler, or nullptr before start-up has made one.
CommandHandler* handler();

// Sends `command` to the installed handler now; nothing happens when there is none.
void send(std::string_view command, const Sender& sender = {});

// Sends `command` as caused by `event` (a click): while the handler runs, `current_event()`
// answers `event`.
void send_for_event(std::string_view command, const Sender& sender, const Event& event);

// The mouse event behind the command being handled, or nothing (a timer, a hand-back, a call
// outside any command).
std::optional<Event> current_event();

// True on the thread that runs the application (the thread that started the process).
bool is_main_thread();

}  // namespace druvo::platform
