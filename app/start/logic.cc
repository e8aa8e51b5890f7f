#include "app/start/logic.h"

#include "app/logic/actions.h"
#include "app/logic/dispatcher.h"
#include "app/logic/state.h"
#include "app/logic/tasks.h"
#include "app/logic/trace.h"
#include "app/start/login_and_updates.h"
#include "app/ui/shell/app_view.h"
#include "app/ui/shell/bench_view.h"

namespace druvo::app {

namespace {

ui::AppView& app_view() {
  static ui::AppView view;
  return view;
}

}  // namespace

void start_scans() {
  tasks::start_scan();
  schedule(TimerSlot::Scan, RESCAN_INTERVAL, Command::AutoScanTick, true);
  auto hours = with_state_ret<std::uint64_t>(0, [](AppState& s) { return s.config.auto_clean_hours; });
  if (hours > 0) actions::schedule_auto_clean(hours);
}

startup::Logic logic() {
  startup::Logic l;
  l.make_handler = [] { return std::make_unique<MenuHandler>(app_view(), app_view()); };
  l.install_state = [](Config config, platform::StatusItem* item, std::optional<Updater> updater) {
    // Made once, at the one start-up, and kept to the end of the process like the tray item.
    static startup::SystemLoginAndUpdates system(std::move(updater));
    app_view().attach(item, &system);
    install(AppState(std::move(config)));
  };
  l.start = [] {
    // With DRUVO_BENCH the benchmark takes the place of the scans, which then never start.
    static ui::BenchView bench(app_view());
    trace::maybe_schedule(bench);
    start_scans();
  };
  return l;
}

}  // namespace druvo::app
