#include "app/platform/commands.h"

#include <thread>
#include <utility>

namespace druvo::platform {
namespace {

// Static initialisation runs on the thread that starts the process, before `main`.
const std::thread::id MAIN_THREAD = std::this_thread::get_id();

std::unique_ptr<CommandHandler>& handler_slot() {
  static std::unique_ptr<CommandHandler> HANDLER;
  return HANDLER;
}

std::optional<Event>& event_slot() {
  static std::optional<Event> CURRENT_EVENT;
  return CURRENT_EVENT;
}

}  // namespace

void install_handler(std::unique_ptr<CommandHandler> handler) {
  // Move the old handler out first so that its destructor runs with the new one in place.
  auto old = std::exchange(handler_slot(), std::move(handler));
}

CommandHandler* handler() { return handler_slot().get(); }

void send(std::string_view command, const Sender& sender) {
  if (CommandHandler* h = handler()) h->perform(command, sender);
}

void send_for_event(std::string_view command, const Sender& sender, const Event& event) {
  // Restore the outer event afterwards: a handler may itself send commands synchronously.
  std::optional<Event> outer = std::exchange(event_slot(), event);
  send(command, sender);
  event_slot() = outer;
}

std::optional<Event> current_event() { return event_slot(); }

bool is_main_thread() { return std::this_thread::get_id() == MAIN_THREAD; }

}  // namespace druvo::platform
