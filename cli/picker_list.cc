/*
 * Holds the scan's targets with their ticks, and derives from them the rows to show. `entries_`
 * keeps its length and order after construction, so an index names the same target throughout;
 * `order_` sorts these indices, and `rebuild` makes `rows_` from the order, the folds and the
 * filter. An operation that changes one of those, or drops an entry, must end in `rebuild`, which
 * also finds the cursor's place again. Ticks live on the entries and so outlast folding, filtering
 * and sorting.
 */
#include "cli/picker_list.h"

#include <algorithm>
#include <utility>

#include "core/saturating.h"
#include "core/simulators.h"
#include "core/text.h"

namespace druvo::cli {

namespace {

std::size_t index_of(ArtifactGroup group) { return static_cast<std::size_t>(group); }

bool has_capital(std::string_view text) {
  return lower_utf8(text) != text;
}

}  // namespace

PickerList::PickerList(std::vector<TargetDir> targets, Timestamp now) : now_(now) {
  entries_.reserve(targets.size());
  order_.reserve(targets.size());
  for (TargetDir& t : targets) {
    Entry e;
    e.name = printable(t.path);
    if (t.kind == TargetKind::Simulator) e.name = printable(simulators::label(t.path)) + "  " + e.name;
    e.folded = lower_utf8(e.name);
    // Moved last, since the name and the kind test above still read `t`.
    e.target = std::move(t);
    order_.push_back(entries_.size());
    entries_.push_back(std::move(e));
  }
  rebuild();
  first_target();
}

// --- measurement -------------------------------------------------------------------------------

void PickerList::measured(std::size_t entry, std::uint64_t size, std::optional<Timestamp> time, std::uint64_t shared) {
  Entry& e = entries_[entry];
  // Measuring an entry again replaces its figures without counting it twice.
  if (!e.measured) ++measured_count_;
  e.measured = true;
  e.target.size = size;
  e.target.shared = shared;
  // Without a time, `target.modified` keeps its earlier value for display, but the empty
  // `verified` keeps the entry from being ticked by age.
  e.verified = time;
  if (time) e.target.modified = *time;
  unsorted_ = true;
  tick_if_old(entry);
}

void PickerList::drop(std::size_t entry) {
  Entry& e = entries_[entry];
  if (e.gone) return;
  // Only flagged, because erasing the entry would shift the indices held in `order_` and `rows_`.
  e.gone = true;
  e.ticked = false;
  rebuild();
}

void PickerList::sort() {
  std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
    const Entry& x = entries_[a];
    const Entry& y = entries_[b];
    if (x.measured != y.measured) return x.measured;
    if (!x.measured) return false;  // unmeasured targets keep the order they were found in
    if (x.target.size != y.target.size) return x.target.size > y.target.size;
    return x.name < y.name;
  });
  unsorted_ = false;
  rebuild();
}

// --- rows and cursor ---------------------------------------------------------------------------

bool PickerList::shown(const Entry& e) const {
  if (e.gone) return false;
  if (filter_.empty()) return true;
  return (fold_case_ ? e.folded : e.name).find(filter_) != std::string::npos;
}

void PickerList::rebuild() {
  // Kept by value, since the cursor's index may mean another row once the rows are replaced.
  std::optional<PickerRow> was;
  if (cursor_ < rows_.size()) was = rows_[cursor_];
  std::vector<PickerRow> rows;
  for (ArtifactGroup g : ALL_GROUPS) {
    bool heading = false;
    for (std::size_t i : order_) {
      const Entry& e = entries_[i];
      if (e.target.group() != g || !shown(e)) continue;
      // The heading is added at the group's first shown target, so a group with none has no
      // heading. A folded group needs just that one target, and its scan stops there.
      if (!heading) {
        rows.push_back(PickerRow{PickerRow::Kind::Heading, g, 0});
        heading = true;
        if (folded_[index_of(g)]) break;
      }
      rows.push_back(PickerRow{PickerRow::Kind::Target, g, i});
    }
  }
  rows_ = std::move(rows);
  if (was) {
    auto it = std::find(rows_.begin(), rows_.end(), *was);
    if (it != rows_.end()) {
      cursor_ = std::size_t(it - rows_.begin());
      return;
    }
    // A target now folded away leaves the cursor on its group's heading.
    if (was->kind == PickerRow::Kind::Target && folded_[index_of(was->group)]) {
      auto h = std::find(rows_.begin(), rows_.end(), PickerRow{PickerRow::Kind::Heading, was->group, 0});
      if (h != rows_.end()) {
        cursor_ = std::size_t(h - rows_.begin());
        return;
      }
    }
  }
  // The old row is gone, so the cursor keeps its index, held within the new rows: index 7 with 5
  // rows left becomes 4.
  cursor_ = rows_.empty() ? 0 : std::min(cursor_, rows_.size() - 1);
}

void PickerList::move(std::ptrdiff_t rows) {
  if (rows_.empty()) return;
  std::ptrdiff_t to = std::ptrdiff_t(cursor_) + rows;
  // Signed arithmetic lets a move up from row 0 reach -1 and be clamped to 0. The empty list has
  // to return earlier, as the upper bound would fall below the lower one.
  cursor_ = std::size_t(std::clamp<std::ptrdiff_t>(to, 0, std::ptrdiff_t(rows_.size()) - 1));
}

void PickerList::first() { cursor_ = 0; }

void PickerList::last() { cursor_ = rows_.empty() ? 0 : rows_.size() - 1; }

void PickerList::first_target() {
  auto it = std::find_if(rows_.begin(), rows_.end(), [](const PickerRow& r) { return r.kind == PickerRow::Kind::Target; });
  // With no target row, as when every group is folded, the cursor goes to the top.
  cursor_ = it == rows_.end() ? 0 : std::size_t(it - rows_.begin());
}

// --- ticking -----------------------------------------------------------------------------------

void PickerList::tick(std::size_t entry, bool on) {
  Entry& e = entries_[entry];
  if (e.gone) return;
  e.ticked = on;
  // Set for unticking too, so that a measurement arriving later does not tick the entry again.
  e.chosen_by_hand = true;
}

void PickerList::toggle() {
  if (rows_.empty()) return;
  const PickerRow& row = rows_[cursor_];
  if (row.kind == PickerRow::Kind::Heading) return toggle_group();
  tick(row.entry, !entries_[row.entry].ticked);
}

void PickerList::toggle_group() {
  if (rows_.empty()) return;
  ArtifactGroup g = rows_[cursor_].group;
  // A folded group's targets have no rows, yet they are the group the user means.
  std::vector<std::size_t> members;
  for (std::size_t i : order_)
    if (entries_[i].target.group() == g && shown(entries_[i])) members.push_back(i);
  // Decided before any tick changes. With two of three ticked, `all` is false and all three end up
  // ticked; the next press unticks them.
  bool all = std::all_of(members.begin(), members.end(), [&](std::size_t i) { return entries_[i].ticked; });
  for (std::size_t i : members) tick(i, !all);
}

void PickerList::tick_if_old(std::size_t entry) {
  Entry& e = entries_[entry];
  // Called as each measurement arrives, and does nothing until `tick_old` has set an age. It adds
  // ticks but takes none away.
  if (!old_after_ || e.gone || e.chosen_by_hand || !e.verified) return;
  std::optional<Duration> age = elapsed(*e.verified, now_);
  if (age && *age >= *old_after_) e.ticked = true;
}

// Ticks what is already measured and stores the age for `tick_if_old` to apply to the rest.
// Entries hidden by a fold or a filter are included.
void PickerList::tick_old(Duration max_age, Timestamp now) {
  now_ = now;
  old_after_ = max_age;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    // Unlike `tick_if_old`, this pass does not look at `chosen_by_hand`: asking for old targets
    // also ticks one that was unticked by hand before.
    if (e.gone || !e.verified) continue;
    std::optional<Duration> age = elapsed(*e.verified, now_);
    if (age && *age >= max_age) e.ticked = true;
  }
}

// --- folding -----------------------------------------------------------------------------------

void PickerList::fold() {
  if (rows_.empty()) return;
  ArtifactGroup g = rows_[cursor_].group;
  // Set before `rebuild`, which reads it to move the cursor from a hidden target to the heading.
  folded_[index_of(g)] = true;
  rebuild();
}

void PickerList::unfold() {
  if (rows_.empty()) return;
  folded_[index_of(rows_[cursor_].group)] = false;
  rebuild();
}

bool PickerList::folded(ArtifactGroup group) const { return folded_[index_of(group)]; }

// --- filter ------------------------------------------------------------------------------------

void PickerList::filter(std::string text) {
  // Settled before `text` is moved from. `shown` relies on the pair: a lower-cased filter is
  // searched in `folded`, any other in `name`, so "src" finds "Src" but "Src" does not find "src".
  fold_case_ = !has_capital(text);
  filter_ = fold_case_ ? lower_utf8(text) : std::move(text);
  rebuild();
}

// --- figures -----------------------------------------------------------------------------------

std::vector<std::size_t> PickerList::ticked() const {
  std::vector<std::size_t> out;
  // Walks groups and then `order_`, as `rebuild` does, but ignores folds and the filter, so hidden
  // ticks are returned as well.
  for (ArtifactGroup g : ALL_GROUPS)
    for (std::size_t i : order_)
      if (entries_[i].ticked && !entries_[i].gone && entries_[i].target.group() == g) out.push_back(i);
  return out;
}

std::size_t PickerList::ticked_count() const {
  return std::size_t(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.ticked && !e.gone; }));
}

std::uint64_t PickerList::ticked_bytes() const {
  std::uint64_t total = 0;
  for (const Entry& e : entries_)
    if (e.ticked && !e.gone) total = sat_add(total, e.target.size);
  return total;
}

PickerList::GroupFigures PickerList::group(ArtifactGroup group) const {
  GroupFigures f;
  for (const Entry& e : entries_) {
    if (e.gone || e.target.group() != group) continue;
    ++f.targets;
    // A target not yet measured adds the size it was found with, so the sum changes as
    // measurements arrive.
    f.bytes = sat_add(f.bytes, e.target.size);
    if (e.ticked) ++f.ticked;
  }
  return f;
}

}  // namespace druvo::cli
