#include "app/logic/actions.h"

#include <algorithm>
#include <cmath>

#include "app/logic/flags.h"
#include "app/logic/selection.h"
#include "app/logic/services.h"
#include "app/logic/state.h"
#include "app/logic/tasks.h"
#include "app/platform/commands.h"
#include "core/exclusions.h"
#include "core/home.h"
#include "core/text.h"

namespace druvo::app {

namespace {

thread_local Disclosure OPEN_DISCLOSURE = Disclosure::None;

constexpr std::uint64_t MAX_KEEP_DAYS = 30;
// Lowering the keep-days below this asks first.
constexpr std::uint64_t CONFIRM_BELOW_DAYS = 3;

std::string days_text(std::uint64_t days) { return days == 1 ? "1 day" : std::to_string(days) + " days"; }

// A group number from a tag `base + g`, g = 0 to 5.
std::optional<ArtifactGroup> group_of(std::int64_t tag, std::int64_t base) {
  std::int64_t g = tag - base;
  if (g < 0 || g >= static_cast<std::int64_t>(ALL_GROUPS.size())) return std::nullopt;
  return ALL_GROUPS[static_cast<std::size_t>(g)];
}

// Changes the selection under the state, tells the analysis whether this was the first tick,
// then patches the live rows or rebuilds.
template <typename F>
void change_selection(F&& change) {
  auto [was_empty, is_empty] = with_state_ret(std::pair{false, true}, [&](AppState& s) {
    bool was = s.selected.empty();
    change(s);
    return std::pair{was, s.selected.empty()};
  });
  tasks::reclaim_for_selection_intent(was_empty, is_empty);
  view().changed(Change::Selection);
}

// Changes the configuration under the state and saves a copy of it, outside the borrow.
template <typename F>
void change_config(F&& change) {
  auto saved = with_state_ret<std::optional<Config>>(std::nullopt, [&](AppState& s) {
    change(s.config);
    return s.config;
  });
  if (saved) saved->save();
}

void toggle_disclosure(Disclosure which) {
  OPEN_DISCLOSURE = OPEN_DISCLOSURE == which ? Disclosure::None : which;
}

void change_page(Page page) {
  view().reset_scroll();
  OPEN_DISCLOSURE = Disclosure::None;
  with_state([&](AppState& s) { s.page = page; });
  view().refresh();
}

}  // namespace

Disclosure open_disclosure() { return OPEN_DISCLOSURE; }

std::string keep_days_question(std::uint64_t days) {
  return "Targets untouched for " + days_text(days) + " will count as old";
}

namespace actions {

void row_clicked(std::int64_t tag) {
  if (tag < tags::GROUP_HEADER) {
    toggle_item(tag);
    return;
  }
  auto group = group_of(tag, tags::GROUP_HEADER);
  if (!group) return;
  with_state([&](AppState& s) {
    std::string k(key(*group));
    if (!s.expanded.erase(k)) s.expanded.insert(k);
  });
  view().refresh();
}

void toggle_item(std::int64_t tag) {
  if (tag < tags::TARGET_ROW) return;
  auto i = static_cast<std::size_t>(tag - tags::TARGET_ROW);
  change_selection([&](AppState& s) {
    if (i >= s.targets.size()) return;  // a row of a list that has changed since
    if (s.held.contains(i)) return;      // holds a git repository: never offered
    if (!s.selected.erase(i)) s.selected.insert(i);
  });
}

void toggle_group(std::int64_t tag) {
  auto group = group_of(tag, tags::GROUP_BOX);
  if (!group) return;
  change_selection([&](AppState& s) {
    druvo::app::toggle_group(s.targets, s.selected, *group, empty_measured(s.targets, s.settled));
  });
}

void tick_old() {
  bool unfolded = false;
  change_selection([&](AppState& s) {
    IndexSet empty = empty_measured(s.targets, s.settled);
    IndexSet old = old_targets(s.targets, empty, s.config.max_age_days);
    s.selected.insert(old.begin(), old.end());
    // Ticks out of sight in a folded group are shown: the group unfolds.
    for (ArtifactGroup g : groups_hiding_ticks(s.targets, s.selected, empty, s.config.max_age_days))
      unfolded |= s.expanded.insert(std::string(key(g))).second;
  });
  // The rows shown changed: a live patch of the ticks cannot show them.
  if (unfolded) view().refresh();
}

void reveal_item(std::int64_t tag) {
  if (tag < tags::REVEAL) return;
  auto i = static_cast<std::size_t>(tag - tags::REVEAL);
  auto path = with_state_ret<std::optional<std::string>>(std::nullopt, [&](AppState& s) -> std::optional<std::string> {
    if (i >= s.targets.size()) return std::nullopt;
    return display(s.targets[i].path);
  });
  // Where no file manager answers and the folder cannot be opened either, say so rather than
  // leave the click without a trace.
  if (path && !desktop().reveal(*path))
    desktop().alert("Show in Folder", "No file manager could show " + *path + ", and its folder could not be opened.");
}

void stop_clean() {
  STOP_AFTER.store(true);
  if (!platform::is_main_thread()) return;  // only the main thread may touch the views
  view().changed(Change::Progress);
}

void set_max_age(double value) {
  double rounded = std::isnan(value) ? 0 : std::clamp(std::round(value), 0.0, double(MAX_KEEP_DAYS));
  auto days = std::min(static_cast<std::uint64_t>(rounded), MAX_KEEP_DAYS);
  auto before = with_state_ret<std::optional<std::uint64_t>>(std::nullopt,
                                                             [](AppState& s) { return s.config.max_age_days; });
  // So few days make nearly every target old, for "Tick them" and the automatic clean alike: a
  // change down to that asks first. Declined, the page is rebuilt so the slider shows the old
  // value again.
  if (before && days < *before && days < CONFIRM_BELOW_DAYS &&
      !desktop().confirm(keep_days_question(days),
                         "“Tick them” then ticks every such target, and an automatic clean removes them.",
                         "Set to " + days_text(days))) {
    view().refresh();
    return;
  }
  change_config([&](Config& c) { c.max_age_days = days; });
  with_state([](AppState& s) { s.reset_selection(); });
  view().refresh();
}

void depth(std::int64_t tag) {
  static constexpr std::int64_t LEVELS[] = {4, 6, 8, 10};
  std::int64_t d = tag - tags::DEPTH;
  if (std::find(std::begin(LEVELS), std::end(LEVELS), d) == std::end(LEVELS)) {
    toggle_disclosure(Disclosure::Depth);  // the row itself
    view().refresh();
    return;
  }
  change_config([&](Config& c) { c.max_depth = static_cast<std::size_t>(d); });
  OPEN_DISCLOSURE = Disclosure::None;
  view().refresh();
  tasks::start_scan();
}

void interval(std::int64_t tag) {
  static constexpr std::int64_t HOURS[] = {0, 1, 6, 12, 24};
  std::int64_t h = tag - tags::INTERVAL;
  if (std::find(std::begin(HOURS), std::end(HOURS), h) == std::end(HOURS)) {
    toggle_disclosure(Disclosure::Interval);  // the row itself
    view().refresh();
    return;
  }
  auto hours = static_cast<std::uint64_t>(h);
  change_config([&](Config& c) { c.auto_clean_hours = hours; });
  // The first automatic clean comes one full interval after the choice.
  schedule_auto_clean(hours);
  OPEN_DISCLOSURE = Disclosure::None;
  view().refresh();
}

void schedule_auto_clean(std::uint64_t hours) {
  stop_timer(TimerSlot::AutoClean);
  if (hours > 0) schedule(TimerSlot::AutoClean, double(hours) * 3600.0, Command::AutoCleanTick, true);
}

void toggle_scan_group(std::int64_t tag) {
  auto group = group_of(tag, tags::SCAN_GROUP);
  if (!group) return;
  change_config([&](Config& c) { c.set_scans(*group, !c.scans(*group)); });
  view().refresh();
  tasks::start_scan();
}

namespace {

// "Exclude folder…": the chosen folder is written as the user would write it, "~/…" inside the
// home folder.
void add_exclusion() {
  auto excluded = with_state_ret<std::optional<std::vector<std::string>>>(
      std::nullopt, [](AppState& s) { return s.config.exclude_dirs; });
  if (!excluded) return;
  auto chosen = desktop().choose_excluded_folder(*excluded);
  if (!chosen) return;
  std::string entry = exclusion_entry(*chosen, home_dir());
  change_config([&](Config& c) { c.exclude_dirs.push_back(entry); });
  view().refresh();
  tasks::start_scan();
}

void remove_exclusion(std::int64_t tag) {
  std::int64_t e = tag - tags::REMOVE_EXCLUSION;
  auto saved = with_state_ret<std::optional<Config>>(std::nullopt, [&](AppState& s) -> std::optional<Config> {
    if (e < 0 || static_cast<std::size_t>(e) >= s.config.exclude_dirs.size()) return std::nullopt;
    s.config.exclude_dirs.erase(s.config.exclude_dirs.begin() + e);
    return s.config;
  });
  if (saved) saved->save();
  view().refresh();
  tasks::start_scan();
}

}  // namespace

void add_scan_root(std::int64_t tag) {
  if (tag == tags::ADD_EXCLUSION) return add_exclusion();
  auto dirs = with_state_ret<std::optional<std::vector<std::filesystem::path>>>(
      std::nullopt, [](AppState& s) { return s.config.scan_dirs; });
  if (!dirs) return;
  auto chosen = desktop().choose_folder(*dirs);
  if (!chosen) return;
  change_config([&](Config& c) { c.scan_dirs.push_back(*chosen); });
  view().refresh();
  tasks::start_scan();
}

void remove_scan_root(std::int64_t tag) {
  if (tag >= tags::REMOVE_EXCLUSION) return remove_exclusion(tag);
  std::int64_t r = tag - tags::REMOVE_ROOT;
  auto saved = with_state_ret<std::optional<Config>>(std::nullopt, [&](AppState& s) -> std::optional<Config> {
    if (r < 0 || static_cast<std::size_t>(r) >= s.config.scan_dirs.size()) return std::nullopt;
    s.config.scan_dirs.erase(s.config.scan_dirs.begin() + r);
    return s.config;
  });
  if (saved) saved->save();
  view().refresh();
  tasks::start_scan();
}

void toggle_menu_bar_size() {
  change_config([](Config& c) { c.menu_bar_size = !c.menu_bar_size; });
  view().refresh();
}

void toggle_menu_bar_color() {
  change_config([](Config& c) { c.menu_bar_color = !c.menu_bar_color; });
  view().refresh();
}

void open_settings() { change_page(Page::Settings); }
void close_settings() { change_page(Page::Scan); }

void toggle_login() {
  bool enabled = desktop().login_item_enabled();
  if (auto error = desktop().set_login_item(!enabled)) desktop().alert("Launch at Login", *error);
  view().refresh();
}

void toggle_auto_update() {
  if (desktop().has_updater()) desktop().set_automatic_update_checks(!desktop().automatic_update_checks());
  view().refresh();
}

void check_updates() {
  if (desktop().has_updater()) desktop().check_for_updates_now();
}

void done_ack() {
  with_state([](AppState& s) {
    s.page = Page::Scan;
    s.forget_removed();
    s.done.reset();
    s.finished.reset();
  });
  view().refresh();
  tasks::start_scan();
}

void auto_scan_tick() {
  if (!CLEANING.load() && !SCANNING.load()) tasks::start_scan();
}

}  // namespace actions
}  // namespace druvo::app
