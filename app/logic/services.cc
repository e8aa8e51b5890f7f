/*
 * Connects the logic to its views, desktop services and timers. Each call to view() or desktop()
 * looks up the installed handler afresh and falls back to one inert object, so callers need no
 * null check and pick up the real services once they are installed. Timers sit in four slots per
 * thread, so a timer must be stopped or looked up on the thread that scheduled it.
 */
#include "app/logic/services.h"

#include <array>
#include <memory>
#include <string>

#include "app/platform/commands.h"

namespace druvo::app {

namespace {

// SCAN_TIMER, AUTO_TIMER, HOLD_TIMER and DISCOVERY_SWEEP_TIMER, indexed by `TimerSlot`.
thread_local std::array<std::unique_ptr<platform::Timer>, 4> TIMERS;

// The slot's value is used as an index unchecked, so it must stay within 0 to 3.
std::unique_ptr<platform::Timer>& slot_of(TimerSlot slot) { return TIMERS[static_cast<std::size_t>(slot)]; }

// What the logic talks to before start-up has made the handler: nothing is shown, patched or
// scheduled.
class Absent : public Presentation, public Desktop {
 public:
  void refresh() override {}
  bool is_open() override { return false; }
  void changed(Change, const std::vector<std::size_t>&) override {}
  double lifts_left() override { return 0; }
  void status_refresh() override {}
  bool advance_discovery_sweep() override { return false; }
  void stop_discovery_sweep() override {}
  void reset_scroll() override {}
  void toggle_popover() override {}
  void show_status_menu() override {}
  void open_window() override {}

  bool reduce_motion() override { return false; }
  bool reveal(const std::string&) override { return false; }
  std::optional<std::filesystem::path> choose_folder(const std::vector<std::filesystem::path>&) override {
    return std::nullopt;
  }
  void alert(const std::string&, const std::string&) override {}
  // Before start-up a question counts as declined, so nothing that waits for a yes goes ahead.
  bool confirm(const std::string&, const std::string&, const std::string&) override { return false; }
  void quit() override {}
  bool login_item_enabled() override { return false; }
  std::optional<std::string> set_login_item(bool) override { return std::nullopt; }
  bool has_updater() override { return false; }
  bool automatic_update_checks() override { return false; }
  void set_automatic_update_checks(bool) override {}
  void check_for_updates_now() override {}
};

Absent& absent() {
  static Absent a;
  return a;
}

}  // namespace

// Gives null both when no handler is set and when the handler is not a Services.
Services* installed_services() { return dynamic_cast<Services*>(platform::handler()); }

Presentation& view() {
  Services* s = installed_services();
  return s ? s->view() : absent();
}

Desktop& desktop() {
  Services* s = installed_services();
  return s ? s->desktop() : absent();
}

void schedule(TimerSlot slot, double seconds, Command command, bool repeats) {
  if (!installed_services()) return;
  // A slot holds one timer: scheduling again replaces the earlier one, while other slots keep
  // theirs. The command travels as its name.
  slot_of(slot) = platform::Timer::start(seconds, std::string(command_name(command)), repeats);
}

void stop_timer(TimerSlot slot) {
  // Moved out first: destroying a timer may run while it is firing its own command.
  auto old = std::move(slot_of(slot));
}

// The slot keeps ownership. The pointer is null for an empty slot and dangles once the slot is
// stopped or scheduled again.
platform::Timer* timer(TimerSlot slot) { return slot_of(slot).get(); }

void stop_all_timers() {
  // Each slot is emptied before its timer is destroyed, as in stop_timer.
  for (auto& t : TIMERS) auto old = std::move(t);
}


}  // namespace druvo::app
