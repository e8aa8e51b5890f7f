/*
 * Routes a selector name, or a command already in hand, to one call on the views, the desktop or
 * the logic's free functions. A name is looked up with `command_named` and then continues into the
 * same switch that `hand_back` reaches directly, so both routes behave alike. Nothing is stored
 * here: tags pass on as they came, and the function called decides which row, group or choice a
 * tag means.
 */
#include "app/logic/dispatcher.h"

#include "app/logic/actions.h"
#include "app/logic/auto_clean.h"
#include "app/logic/tasks.h"

namespace druvo::app {

void install_handler(std::unique_ptr<MenuHandler> handler) { platform::install_handler(std::move(handler)); }

// Null when the slot is empty, and also when it holds a handler of another type, so callers test a
// single result for both.
MenuHandler* handler() { return dynamic_cast<MenuHandler*>(platform::handler()); }

void MenuHandler::perform(std::string_view selector, const platform::Sender& sender) {
  if (auto command = command_named(selector)) send(*command, sender);
}

void MenuHandler::send(Command command, const platform::Sender& sender) {
  const std::int64_t tag = sender.tag;
  // There is no default label, so a compiler with switch warnings on can name a command that was
  // added to the enum but has no case here.
  switch (command) {
    case Command::TogglePopover:
      // Without a current event, as when the command is sent from code, the condition is false and
      // the popover toggles. A right click or a control click opens the menu instead.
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
      // The test is for presence, not for a non-zero number: a slider at 0.0 still sets the age,
      // while a sender without a value changes nothing.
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
