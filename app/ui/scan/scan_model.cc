/*
 * Turns the app state and one Input into a Model, and tells two such models apart. compute first
 * fetches the display names, the targets measured as empty and the fold, then sorts the targets
 * into one bucket per group, lays the buckets out as groups and rows, and fills the bands last,
 * because they read the measured count and the names. diff compares two results position by
 * position, which works only while both have the same structure. The name cache in names_for lasts
 * from call to call, and that ties compute to the main thread.
 */
#include "app/ui/scan/scan_model.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <string_view>

#include "app/logic/flags.h"
#include "app/logic/names.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/window_slot.h"

namespace druvo::ui::scan_model {
namespace {

// Tests the headroom before adding, since an unsigned sum would wrap round to a small number. With
// b = 10, an a above max - 10 gives max. The subtraction itself cannot wrap.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The names of the last target list seen, recognised by its length and a hash of its paths:
// naming tells apart folders that would read the same, which costs far more than hashing, and a
// size tick or a tick of a box leaves the list as it was.
Names names_for(const std::vector<TargetDir>& targets) {
  struct Cached {
    std::size_t count = 0;
    std::size_t hash = 0;
    Names names;
  };
  static Cached LAST;  // main thread only
  std::size_t h = targets.size();
  std::hash<std::string> hasher;
  // Order matters here: the running value is multiplied before the next path is mixed in, so the
  // same paths in another order count as a new list. Names are looked up by target index, so a
  // reordered list needs its own names.
  for (const TargetDir& t : targets) h = h * 1'000'003u ^ hasher(t.path.native());
  if (!LAST.names || LAST.count != targets.size() || LAST.hash != h) {
    LAST.count = targets.size();
    LAST.hash = h;
    // The pointer is replaced and the old list is left untouched, so models made earlier keep the
    // names that fit their own indexes.
    LAST.names = std::make_shared<const std::vector<std::string>>(app::names::display_names(targets));
  }
  return LAST.names;
}

// Names are compared by pointer, which is enough because names_for hands out the same list until
// the paths change. Both models hold their lists, so one address cannot stand for two of them. The
// sizes are checked before the loops, which index both sides with one counter.
bool same_structure(const Model& a, const Model& b) {
  if (a.names != b.names || a.said != b.said || a.groups.size() != b.groups.size() || a.rows.size() != b.rows.size())
    return false;
  for (std::size_t k = 0; k < a.groups.size(); ++k)
    if (a.groups[k].group != b.groups[k].group || a.groups[k].first != b.groups[k].first ||
        a.groups[k].count != b.groups[k].count)
      return false;
  for (std::size_t k = 0; k < a.rows.size(); ++k)
    if (a.rows[k].index != b.rows[k].index) return false;
  return true;
}

}  // namespace

Input current_input() {
  Input in;
  in.in_window = layout::window().has_value();
  in.room = layout::popover_room();
  in.scanning = app::SCANNING.load();
  in.discovering = app::DISCOVERING.load();
  in.window_visible = window::visible();
  in.now = Timestamp::now();
  return in;
}

// The reference points into the shared list and is good for as long as some model holds that list.
// Without names, or with an index past their end, it is an empty string that lives for the whole
// program.
const std::string& Model::name(const Row& row) const {
  static const std::string NONE;
  return names && row.index < names->size() ? (*names)[row.index] : NONE;
}

Fold fold(const app::AppState& state, bool in_window) {
  Fold f;
  f.keep_days = state.config.max_age_days;
  if (in_window) {
    // No cap is set for the window: compute reads the cap only for a folded group, and here none
    // is folded.
    f.open.fill(true);
  } else {
    f.cap = app::FOLDED_OLD_ROWS;
    for (std::size_t g = 0; g < ALL_GROUPS.size(); ++g)
      f.open[g] = state.expanded.count(std::string(key(ALL_GROUPS[g]))) > 0;
  }
  return f;
}

Model compute(const app::AppState& state, const Input& input) {
  const std::vector<TargetDir>& targets = state.targets;
  Model m;
  m.names = names_for(targets);
  app::IndexSet empty = app::empty_measured(targets, state.settled);
  Fold f = fold(state, input.in_window);

  std::size_t measured = 0;
  for (std::size_t i : state.settled) {
    // An index past the end of the list is skipped before it is counted, so stale entries can
    // neither read out of bounds nor make the measured count match by accident.
    if (i >= targets.size()) continue;
    ++measured;
    m.scale = std::max(m.scale, targets[i].size);
  }
  m.all_measured = measured == targets.size();
  bool old_anywhere = !app::nothing_old(targets, empty, std::nullopt, f.keep_days);

  // One pass sorts the targets into their groups, old rows before recent ones, in list order.
  struct Bucket {
    std::vector<std::size_t> old_rows;
    std::vector<std::size_t> recent_rows;
    std::uint64_t bytes = 0;
    std::optional<std::string_view> first_kind;
    bool mixed = false;
    bool settled = true;
  };
  std::array<Bucket, ALL_GROUPS.size()> buckets;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const TargetDir& t = targets[i];
    std::size_t g = std::find(ALL_GROUPS.begin(), ALL_GROUPS.end(), t.group()) - ALL_GROUPS.begin();
    // find gives the array's size for a group that is not in ALL_GROUPS, and such a target is left
    // out of the list.
    if (g >= buckets.size()) continue;
    Bucket& b = buckets[g];
    // This comes before the skip of empty targets, so the flag covers each target of the group,
    // listed or not.
    b.settled = b.settled && state.settled.contains(i);
    if (empty.contains(i)) continue;
    if (!b.first_kind) b.first_kind = tag(t.kind);
    if (tag(t.kind) != *b.first_kind) b.mixed = true;
    b.bytes = saturating_add(b.bytes, t.size);
    (menu_rows::is_old(t, f.keep_days, input.now) ? b.old_rows : b.recent_rows).push_back(i);
  }

  for (std::size_t g = 0; g < ALL_GROUPS.size(); ++g) {
    Bucket& b = buckets[g];
    std::size_t total = b.old_rows.size() + b.recent_rows.size();
    // A group goes only when it has no targets left to list. A folded group with nothing but
    // recent targets stays, as a header with a count of 0.
    if (total == 0) continue;
    Group group;
    group.group = ALL_GROUPS[g];
    group.first = m.rows.size();
    group.total = total;
    group.old = b.old_rows.size();
    group.bytes = b.bytes;
    group.mixed = b.mixed;
    group.settled = b.settled;
    group.box = app::group_selection(targets, state.selected, group.group, empty);
    if (!input.in_window) group.chevron_down = f.open[g];
    bool group_clear = app::nothing_old(targets, empty, group.group, f.keep_days);
    // While measuring goes on, a clear group gets its tick at once. When everything is measured
    // and nothing is old anywhere, no group gets one, and the header's nothing_old says it for the
    // whole list.
    group.tick = group_clear && (!m.all_measured || old_anywhere);

    // The old rows are moved out, so the bucket's figures must be taken before this line.
    std::vector<std::size_t> shown = std::move(b.old_rows);
    if (f.open[g]) {
      shown.insert(shown.end(), b.recent_rows.begin(), b.recent_rows.end());
    } else {
      // min keeps resize from growing the list, which would add rows for index 0. With a cap of 3,
      // four old rows become three and one stays one. Recent rows are not shown while folded.
      shown.resize(std::min(f.cap.value_or(shown.size()), shown.size()));
    }
    for (std::size_t i : shown) {
      const TargetDir& t = targets[i];
      Row row;
      row.index = i;
      row.measured = state.settled.contains(i);
      row.size = row.measured ? t.size : 0;
      row.shared = t.shared;
      // The future is tested first, because integer division would turn a change a few hours ahead
      // into 0 days, the same as today. Otherwise the division rounds down: 47 hours are 1 day.
      row.age_days = t.modified > input.now ? -1 : (input.now.secs - t.modified.secs) / 86400;
      // scale starts at 1, so this never divides by zero, even with nothing measured. A size of
      // 3000 against a largest of 4000 gives 0.75.
      row.fraction = std::min(double(row.size) / double(m.scale), 1.0);
      row.checked = state.selected.contains(i);
      m.rows.push_back(row);
    }
    group.count = m.rows.size() - group.first;
    m.groups.push_back(group);
  }

  m.said = empty_list::kind(!m.groups.empty(), !m.all_measured || input.scanning,
                            app::first_readable_root(state.config.scan_dirs).has_value());

  ScanHeaderModel& h = m.bands.header;
  h.volume = state.disk_stats();
  h.reclaimable = state.total_size();
  h.measured = measured;
  h.total = targets.size();
  h.discovering = input.discovering;
  h.nothing_old = !old_anywhere;
  m.bands.verdict = scan_verdict::verdict(state, input.discovering, input.now, m.names.get());
  m.bands.footer = scan_footer::model(state, input.scanning, input.window_visible);
  return m;
}

double list_height(const Model& model) {
  if (model.groups.empty()) return empty_list::height(model.said);
  double h = 4;
  // Rows past the seventh add no height. Two groups showing 3 and 1 rows take 4 + (41 + 102) + (41
  // + 34) = 222.
  for (const Group& g : model.groups) h += 41 + 34 * double(std::min<std::size_t>(g.count, 7));
  return h;
}

// The bands are compared before the early return, so their flags hold even when the structure
// differs. Once the structure is known to match, position k means the same group or row in both
// models, and the loops can index both.
Diff diff(const Model& before, const Model& after) {
  Diff d;
  d.header = !(before.bands.header == after.bands.header);
  d.verdict = !(before.bands.verdict == after.bands.verdict);
  d.footer = !(before.bands.footer == after.bands.footer);
  d.footer_height = scan_footer::band_height(before.bands.footer) != scan_footer::band_height(after.bands.footer);
  if (!same_structure(before, after)) {
    d.structure = true;
    return d;
  }
  for (std::size_t k = 0; k < after.groups.size(); ++k)
    if (!(before.groups[k] == after.groups[k])) d.groups.push_back(k);
  for (std::size_t k = 0; k < after.rows.size(); ++k)
    if (!(before.rows[k] == after.rows[k])) d.rows.push_back(k);
  return d;
}

}  // namespace druvo::ui::scan_model
