#include "app/logic/tasks.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "app/logic/auto_clean.h"
#include "app/logic/flags.h"
#include "app/logic/mainthread.h"
#include "app/logic/say.h"
#include "app/logic/services.h"
#include "app/logic/slot.h"
#include "app/logic/state.h"
#include "core/cache.h"
#include "core/discover.h"
#include "core/root_probe.h"
#include "core/sizes.h"

namespace druvo::app::tasks {

namespace {

struct SizeUpdate {
  std::size_t index;
  std::uint64_t size;
  std::optional<Timestamp> modified;
  std::optional<std::uint64_t> shared;
  bool holds_repository;
};

Slot<std::vector<TargetDir>>& SCAN_RESULT() {
  static auto* slot = new Slot<std::vector<TargetDir>>();
  return *slot;
}
Slot<std::vector<SizeUpdate>>& SIZE_UPDATES() {
  static auto* slot = new Slot<std::vector<SizeUpdate>>();
  return *slot;
}
Slot<Reclaim>& RECLAIM_RESULT() {
  static auto* slot = new Slot<Reclaim>();
  return *slot;
}

// The sweep shows only while discovery runs on a visible scan page.
bool sweep_visible() {
  return DISCOVERING.load() && view().is_open() &&
         with_state_ret(false, [](AppState& s) { return s.page == Page::Scan; });
}

void stop_sweep() {
  stop_timer(TimerSlot::DiscoverySweep);
  view().stop_discovery_sweep();
}

}  // namespace

void start_scan() {
  if (std::getenv("DRUVO_BENCH")) return;  // the benchmark drives the state itself
  auto config = with_state_ret<std::optional<Config>>(std::nullopt, [](AppState& s) { return s.config; });
  if (!config) return;
  if (CLEANING.load() || !claim(SCANNING)) return;
  DISCOVERING.store(true);
  auto_clean::discard_pending_snapshot();
  auto_clean::clear_receipt();

  bool left_done = with_state_ret(false, [](AppState& s) {
    if (s.page != Page::Done) return false;
    s.page = Page::Scan;
    return true;
  });
  if (left_done || view().is_open()) {
    view().refresh();
    discovery_sweep_started();
  }

  std::thread([config = std::move(*config)] {
    Discovery found = discover_guarded(config);
    // A root whose file system does not answer is left out rather than waited for; the user
    // learns which.
    for (const std::filesystem::path& root : found.not_answering) complain(root_probe::not_answering_line(root));
    SCAN_RESULT().put(std::move(found.targets));
    mainthread::hand_back(Command::ScanDone);
  }).detach();
}

void on_scan_done() {
  DISCOVERING.store(false);
  stop_sweep();
  view().reset_scroll();

  auto list = SCAN_RESULT().take();
  if (!list) {
    SCANNING.store(false);
    view().refresh();
    return;
  }
  SIZE_UPDATES().clear();  // left over from an earlier scan: they index another list
  with_state([&](AppState& s) {
    s.targets = std::move(*list);
    s.settled.clear();
    s.held.clear();
    s.order_pending = false;
    s.reclaim.reset();
    s.reset_selection();
  });
  RECLAIM_STARTED.store(false);
  RECLAIM_LANDED.store(false);
  view().refresh();

  auto copy = with_state_ret(std::vector<TargetDir>{}, [](AppState& s) { return s.targets; });
  Priority priority = view().is_open() ? Priority::Utility : Priority::Background;
  std::thread([copy = std::move(copy), priority] {
    size_targets(copy, priority,
                 [](std::size_t index, std::uint64_t size, std::optional<Timestamp> modified,
                    std::optional<std::uint64_t> shared, const std::optional<std::filesystem::path>& repository) {
                   report_size(index, size, modified, shared, repository.has_value());
                 });
    mainthread::hand_back(Command::SizesDone);
  }).detach();
}

void report_size(std::size_t index, std::uint64_t size, std::optional<Timestamp> modified,
                 std::optional<std::uint64_t> shared, bool holds_repository) {
  SIZE_UPDATES().update([&](std::vector<SizeUpdate>& v) { v.push_back({index, size, modified, shared, holds_repository}); });
  if (claim(SIZE_HOP)) mainthread::hand_back(Command::SizesTick);
}

void on_sizes_tick() {
  // Cleared before draining: an update appended from here on queues a hand-back of its own.
  SIZE_HOP.store(false);
  auto updates = SIZE_UPDATES().take();
  if (!updates || updates->empty()) return;

  std::vector<std::size_t> applied;
  with_state([&](AppState& s) {
    for (const SizeUpdate& u : *updates) {
      if (u.index >= s.targets.size()) continue;
      if (u.holds_repository) {
        // A git repository inside (a clone's local commits would go with it): never offered. It
        // leaves the selection, and the list once sizing ends, as a target measured empty does.
        s.held.insert(u.index);
        s.selected.erase(u.index);
        s.targets[u.index].size = 0;
        s.settled.insert(u.index);
        applied.push_back(u.index);
        continue;
      }
      s.targets[u.index].size = u.size;
      s.note_shared(u.index, u.shared);
      if (u.modified) s.targets[u.index].modified = *u.modified;
      s.settled.insert(u.index);
      applied.push_back(u.index);
    }
  });
  view().changed(Change::Sizes, applied);
  view().status_refresh();
}

void on_sizes_done() {
  SCANNING.store(false);
  on_sizes_tick();
  bool still = view().pointer_on_page();
  bool linked = with_state_ret(false, [&](AppState& s) {
    s.finish_sizing(still);
    return std::any_of(s.targets.begin(), s.targets.end(), [](const TargetDir& t) { return t.shared > 0; });
  });
  view().refresh();
  // Hard links make sizes overstate what a clean frees by far (a pnpm project frees next to
  // nothing alone): the analysis that knows runs at once instead of waiting for the first tick.
  if (linked) start_reclaim();
}

void pointer_moved() {
  bool sorted = with_state_ret(false, [](AppState& s) {
    // Never while a clean runs: its items name targets by their index in this list.
    if (!s.order_pending || s.page != Page::Scan || CLEANING.load()) return false;
    s.finish_sizing();
    return true;
  });
  if (sorted) view().refresh();
}

void reclaim_for_selection_intent(bool was_empty, bool is_empty) {
  if (!was_empty || is_empty) return;
  start_reclaim();
}

void start_reclaim() {
  if (!claim(RECLAIM_STARTED)) return;  // once per scan
  auto copy = with_state_ret(std::vector<TargetDir>{}, [](AppState& s) { return s.targets; });
  if (copy.empty()) return;
  std::thread([copy = std::move(copy)] {
    if (auto reclaim = Reclaim::measure(copy)) RECLAIM_RESULT().put(std::move(*reclaim));
    cache::flush();
    mainthread::hand_back(Command::ReclaimDone);
  }).detach();
}

void on_reclaim_done() {
  auto reclaim = RECLAIM_RESULT().take();
  if (!reclaim) return;
  auto figures = with_state_ret<std::optional<std::pair<std::uint64_t, std::uint64_t>>>(
      std::nullopt, [&](AppState& s) {
        std::uint64_t before = s.total_size();
        s.reclaim = std::move(*reclaim);
        return std::pair{before, s.total_size()};
      });
  if (figures)
    say("Reclaimable " + human_size(figures->second) + " on the device, " + human_size(figures->first) + " summed");
  RECLAIM_LANDED.store(true);
  if (with_state_ret(false, [](AppState& s) { return s.page == Page::Scan; })) view().changed(Change::Totals);
  view().status_refresh();
}

void discovery_sweep_started() {
  if (!sweep_visible() || desktop().reduce_motion()) {
    stop_sweep();
    return;
  }
  if (timer(TimerSlot::DiscoverySweep)) return;
  schedule(TimerSlot::DiscoverySweep, SWEEP_INTERVAL, Command::DiscoverySweepTick, true);
}

void on_discovery_sweep_tick() {
  if (sweep_visible() && !desktop().reduce_motion() && view().advance_discovery_sweep()) return;
  stop_sweep();
}

}  // namespace druvo::app::tasks
