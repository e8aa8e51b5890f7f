#include "app/handler.h"

#include "app/actions.h"
#include "app/auto_clean.h"
#include "app/tasks.h"

namespace druvo::app {

namespace {

thread_local std::unique_ptr<MenuHandler> HANDLER;

// What the logic talks to before start-up has made the handler: nothing is shown, patched or
// scheduled.
class Absent : public Presentation, public Desktop {
 public:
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

  void schedule(TimerSlot, double, Command, bool) override {}
  void stop(TimerSlot) override {}
  bool scheduled(TimerSlot) const override { return false; }
  bool reduce_motion() override { return false; }
  bool event_asks_for_menu() override { return false; }
  void reveal(const std::string&) override {}
  std::optional<std::filesystem::path> choose_folder(const std::vector<std::filesystem::path>&) override {
    return std::nullopt;
  }
  void alert(const std::string&, const std::string&) override {}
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

void install_handler(std::unique_ptr<MenuHandler> handler) { HANDLER = std::move(handler); }
MenuHandler* handler() { return HANDLER.get(); }

Presentation& view() { return HANDLER ? HANDLER->view() : absent(); }
Desktop& desktop() { return HANDLER ? HANDLER->desktop() : absent(); }

void schedule(TimerSlot slot, double seconds, Command command, bool repeats) {
  if (HANDLER) HANDLER->desktop().schedule(slot, seconds, command, repeats);
}

void stop_timer(TimerSlot slot) {
  if (HANDLER) HANDLER->desktop().stop(slot);
}

bool MenuHandler::perform(std::string_view selector, const Sender& sender) {
  auto command = command_named(selector);
  if (!command) return false;
  send(*command, sender);
  return true;
}

void MenuHandler::send(Command command, const Sender& sender) {
  // A tagged command without a tag (a nil sender) means no row at all: it is ignored.
  auto tagged = [&](auto&& op) {
    if (sender.tag) op(*sender.tag);
  };
  switch (command) {
    case Command::TogglePopover:
      if (desktop_.event_asks_for_menu())
        view_.show_status_menu();
      else
        view_.toggle_popover();
      return;
    case Command::OpenWindow: return view_.open_window();
    case Command::HandleToggleItem: return tagged(actions::toggle_item);
    case Command::HandleToggleGroup: return tagged(actions::toggle_group);
    case Command::HandleTickOld: return actions::tick_old();
    case Command::HandleRevealItem: return tagged(actions::reveal_item);
    case Command::HandleCleanSelected: return tasks::spawn_clean_selected();
    case Command::HandleStopClean: return actions::stop_clean();
    case Command::HandleShowResult: return tasks::show_result_now();
    case Command::CleanHoldTick: return tasks::show_result();
    case Command::HandleDoneAck: return actions::done_ack();
    case Command::HandleRescan: return tasks::start_scan();
    case Command::OpenSettings: return actions::open_settings();
    case Command::SettingsInterval: return actions::interval(sender.tag);
    case Command::SettingsSetMaxAge:
      if (sender.value) actions::set_max_age(*sender.value);
      return;
    case Command::SettingsDepth: return actions::depth(sender.tag);
    case Command::SettingsToggleGroup: return tagged(actions::toggle_scan_group);
    case Command::SettingsToggleMenuBarSize: return actions::toggle_menu_bar_size();
    case Command::SettingsToggleMenuBarColor: return actions::toggle_menu_bar_color();
    case Command::SettingsAddRoot: return actions::add_scan_root();
    case Command::SettingsRemoveRoot: return tagged(actions::remove_scan_root);
    case Command::SettingsBack: return actions::close_settings();
    case Command::SettingsToggleLoginItem: return actions::toggle_login();
    case Command::SettingsToggleAutoUpdate: return actions::toggle_auto_update();
    case Command::SettingsCheckForUpdates: return actions::check_updates();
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
