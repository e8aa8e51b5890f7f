// What the handler's commands do: selection commands, page changes, settings and their
// disclosure lists, the login item and updater switches, and the done acknowledgement. Each
// ends by patching or refreshing the views.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <optional>
#include <string>

namespace druvo::app {

// Which settings disclosure list is open; at most one at a time.
enum class Disclosure { None, Interval, Depth };

// OPEN_DISCLOSURE, a main-thread slot read by the settings view.
Disclosure open_disclosure();

// The question asked before the keep-days drop below 3: "Targets untouched for N days will count
// as old".
std::string keep_days_question(std::uint64_t days);

namespace actions {

// A click on a row (not its check box): a target row toggles its target, a group header row
// folds or unfolds its group; other tags are ignored.
void row_clicked(std::int64_t tag);
void toggle_item(std::int64_t tag);   // tag 1000 + i
void toggle_group(std::int64_t tag);  // tag 3000 + g
void tick_old();
void reveal_item(std::int64_t tag);  // tag 10000 + i
void stop_clean();
void set_max_age(double value);  // the keep-days slider's value
void depth(std::int64_t tag);  // 2500 + levels, or the row itself
void interval(std::int64_t tag);  // 2400 + hours, or the row itself
void toggle_scan_group(std::int64_t tag);  // tag 2200 + g
// Tag 0 adds a scan root, `tags::ADD_EXCLUSION` an excluded folder.
void add_scan_root(std::int64_t tag = 0);
// Tag 2300 + r removes scan root r, `tags::REMOVE_EXCLUSION` + e excluded folder e.
void remove_scan_root(std::int64_t tag);

void toggle_menu_bar_size();
void toggle_menu_bar_color();
void open_settings();
void close_settings();
void toggle_login();
void toggle_auto_update();
void check_updates();
void done_ack();
void auto_scan_tick();

// Schedules the repeating auto-clean timer for `hours` (none for 0), replacing any earlier one.
void schedule_auto_clean(std::uint64_t hours);

}  // namespace actions
}  // namespace druvo::app
