/*
 * Routes commands from the platform to the logic and gives the logic its way back to the screen. A
 * selector name enters through `perform`, becomes a `Command`, and `send` turns it into one call,
 * passing the sender's tag or value along where the operation needs it. The logic answers through
 * `view()` and `desktop()`, which look up the installed handler on each call and fall back to an
 * inert object without one. Timers close the loop: `schedule` stores a command's name with the
 * timer, so that a firing comes back as a command.
 */
#include "app/handler.h"

#include <array>
#include <string>

#include "app/actions.h"
#include "app/auto_clean.h"
#include "app/tasks.h"

namespace druvo::app {

namespace {

// SCAN_TIMER, AUTO_TIMER, HOLD_TIMER and DISCOVERY_SWEEP_TIMER, indexed by `TimerSlot`.
thread_local std::array<std::unique_ptr<platform::Timer>, 4> TIMERS;

// Hands out the slot itself, not a copy of the pointer, so callers can replace the timer or move
// it out. The index is unchecked: a new `TimerSlot` value needs the array's size raised with it.
std::unique_ptr<platform::Timer>& slot_of(TimerSlot slot) { return TIMERS[static_cast<std::size_t>(slot)]; }

// What the logic talks to before start-up has made the handler: nothing is shown, patched or
// scheduled.
class Absent : public Presentation, public Desktop {
 public:
  // The return values below are chosen so that callers take their harmless branch.
  void refresh() override {}
  bool is_open() override { return false; }
  bool sizes_arrived(const std::vector<std::size_t>&) override { return false; }
  bool totals_changed() override { return false; }
  bool selection_changed() override { return false; }
  bool progress_changed() override { return false; }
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
    // No choice reads as a cancelled dialog, so `actions::add_scan_root` returns before it changes
    // the configuration.
    return std::nullopt;
  }
  void alert(const std::string&, const std::string&) override {}
  // A question counts as declined: lowering the keep-days from 7 to 2 without a handler leaves
  // them at 7.
  bool confirm(const std::string&, const std::string&, const std::string&) override { return false; }
  void quit() override {}
  bool login_item_enabled() override { return false; }
  // An empty optional means no error, so `actions::toggle_login` raises no alert.
  std::optional<std::string> set_login_item(bool) override { return std::nullopt; }
  bool has_updater() override { return false; }
  bool automatic_update_checks() override { return false; }
  void set_automatic_update_checks(bool) override {}
  void check_for_updates_now() override {}
};

// One object serves both `view()` and `desktop()`, since `Absent` derives from both interfaces. It
// lives in a function-local static, so the references handed out stay valid after the call.
Absent& absent() {
  static Absent a;
  return a;
}

}  // namespace

void install_handler(std::unique_ptr<MenuHandler> handler) { platform::install_handler(std::move(handler)); }

// The platform slot holds the general handler type. The cast yields nullptr for an empty slot and
// also for a handler that is not a `MenuHandler`, and callers treat both as no handler.
MenuHandler* handler() { return dynamic_cast<MenuHandler*>(platform::handler()); }

Presentation& view() {
  MenuHandler* h = handler();
  return h ? h->view() : absent();
}

Desktop& desktop() {
  MenuHandler* h = handler();
  return h ? h->desktop() : absent();
}

// Without a handler the slot is left as it was, including a timer already in it. Otherwise the new
// timer is started before the assignment destroys the old one. An automatic clean every 6 hours
// arrives here as 21600.0 seconds with `repeats` true.
void schedule(TimerSlot slot, double seconds, Command command, bool repeats) {
  if (!handler()) return;
  slot_of(slot) = platform::Timer::start(seconds, std::string(command_name(command)), repeats);
}

// The slot is already null when the timer is destroyed at the closing brace. Stopping an empty
// slot does nothing.
void stop_timer(TimerSlot slot) {
  // Moved out first: destroying a timer may run while it is firing its own command.
  auto old = std::move(slot_of(slot));
}

// The slot keeps ownership, so the pointer dangles once the slot is rescheduled or stopped.
platform::Timer* timer(TimerSlot slot) { return slot_of(slot).get(); }

void stop_all_timers() {
  // Each timer leaves its slot before it is destroyed, as in `stop_timer`. The array is
  // thread-local, so this reaches just the calling thread's timers.
  for (auto& t : TIMERS) auto old = std::move(t);
}

void MenuHandler::perform(std::string_view selector, const platform::Sender& sender) {
  if (auto command = command_named(selector)) send(*command, sender);
}

// The tag's meaning depends on the command, and the called operation takes off its own base: tag
// 1003 with `HandleToggleItem` is target 3. The switch has no default, so a command without a case
// would do nothing.
void MenuHandler::send(Command command, const platform::Sender& sender) {
  const std::int64_t tag = sender.tag;
  switch (command) {
    case Command::TogglePopover:
      // One control serves two gestures: a right click or a control-click opens the menu. With no
      // current event there is nothing to inspect, and the popover is toggled.
      if (auto event = platform::current_event(); event && (event->right_button || event->control))
        view_.show_status_menu();
      else
        view_.toggle_popover();
      return;
    case Command::OpenWindow: return view_.open_window();
    case Command::HandleToggleItem: return actions::toggle_item(tag);
    case Command::HandleToggleGroup: return actions::toggle_group(tag);
    case Command::HandleTickOld: return actions::tick_old();
    case Command::HandleRevealItem: return actions::reveal_item(tag);
    case Command::HandleCleanSelected: return tasks::spawn_clean_selected();
    case Command::HandleStopClean: return actions::stop_clean();
    case Command::HandleShowResult: return tasks::show_result_now();
    case Command::CleanHoldTick: return tasks::show_result();
    case Command::HandleDoneAck: return actions::done_ack();
    case Command::HandleRescan: return tasks::start_scan();
    case Command::OpenSettings: return actions::open_settings();
    case Command::SettingsInterval: return actions::interval(tag);
    case Command::SettingsSetMaxAge:
      // A sender without a value is ignored, because falling back to 0 would overwrite the user's
      // keep-days.
      if (sender.value) actions::set_max_age(*sender.value);
      return;
    case Command::SettingsDepth: return actions::depth(tag);
    case Command::SettingsToggleGroup: return actions::toggle_scan_group(tag);
    case Command::SettingsToggleMenuBarSize: return actions::toggle_menu_bar_size();
    case Command::SettingsToggleMenuBarColor: return actions::toggle_menu_bar_color();
    case Command::SettingsAddRoot: return actions::add_scan_root(tag);
    case Command::SettingsRemoveRoot: return actions::remove_scan_root(tag);
    case Command::SettingsBack: return actions::close_settings();
    case Command::SettingsToggleLoginItem: return actions::toggle_login();
    case Command::SettingsToggleAutoUpdate: return actions::toggle_auto_update();
    case Command::SettingsCheckForUpdates: return actions::check_updates();
    // The tick is sent unconditionally; `auto_clean::start` itself decides whether a clean may run
    // now.
    case Command::AutoCleanTick: return auto_clean::start();
    case Command::AutoScanTick: return actions::auto_scan_tick();
    case Command::ScanDone: return tasks::on_scan_done();
    case Command::SizesTick: return tasks::on_sizes_tick();
    case Command::ReclaimDone: return tasks::on_reclaim_done();
    case Command::SizesDone: return tasks::on_sizes_done();
    case Command::DiscoverySweepTick: return tasks::on_discovery_sweep_tick();
    case Command::CleanDone: return tasks::on_clean_done();
    case Command::CleanProgress: return tasks::on_progress();
    case Command::Quit: return desktop_.quit();
  }
}

}  // namespace druvo::app
