/*
 * Works on positions in one target list: ticks, settled marks and measured-empty marks are index
 * sets, so they mean something only while that list keeps its order. The age questions all go
 * through is_old, and the group check box is read and toggled over the same rows from group_rows,
 * so the two agree on what belongs to a group. The `empty` sets taken here are of the kind
 * empty_measured returns.
 */
#include "app/logic/selection.h"

#include <algorithm>

#include "app/logic/names.h"
#include "core/saturating.h"

namespace druvo::app {

// With 14 days the threshold is 1,209,600 seconds: an age of exactly that is old, one second less
// is not.
bool is_old(const TargetDir& target, std::uint64_t max_age_days, Timestamp now) {
  auto age = elapsed(target.modified, now);
  if (!age) return true;  // a time in the future: its age cannot be computed
  return age->secs >= sat_mul(max_age_days, 86400);
}

IndexSet empty_measured(const std::vector<TargetDir>& targets, const IndexSet& settled) {
  IndexSet empty;
  // A settled index may lie past the end of the list, so the bound is tested before the size is
  // read.
  for (std::size_t i : settled)
    if (i < targets.size() && targets[i].size == 0) empty.insert(i);
  return empty;
}

std::vector<std::size_t> group_rows(const std::vector<TargetDir>& targets, ArtifactGroup group,
                                    const IndexSet& excluded) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (targets[i].group() == group && !excluded.contains(i)) rows.push_back(i);
  return rows;
}

GroupTick group_selection(const std::vector<TargetDir>& targets, const IndexSet& selected, ArtifactGroup group,
                          const IndexSet& empty) {
  auto rows = group_rows(targets, group, empty);
  if (rows.empty() || selected.empty()) return GroupTick::Unticked;
  auto ticked = std::count_if(rows.begin(), rows.end(), [&](std::size_t i) { return selected.contains(i); });
  if (ticked == 0) return GroupTick::Unticked;
  return static_cast<std::size_t>(ticked) == rows.size() ? GroupTick::Ticked : GroupTick::Mixed;
}

void toggle_group(const std::vector<TargetDir>& targets, IndexSet& selected, ArtifactGroup group,
                  const IndexSet& empty) {
  auto rows = group_rows(targets, group, empty);
  if (rows.empty()) return;
  // Decided before the loop, which changes `selected`. With rows 0, 2, 3 and ticks on 0 and 2 the
  // answer is no, so 3 is added; the next click removes all three.
  bool all = !selected.empty() && std::all_of(rows.begin(), rows.end(), [&](std::size_t i) { return selected.contains(i); });
  for (std::size_t i : rows) {
    if (all)
      selected.erase(i);
    else
      selected.insert(i);
  }
}

IndexSet old_targets(const std::vector<TargetDir>& targets, const IndexSet& empty, std::uint64_t max_age_days,
                     const Clock& now) {
  IndexSet old;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const TargetDir& t = targets[i];
    if (empty.contains(i) || t.kind == TargetKind::Toolchain || t.kind == TargetKind::Simulator) continue;
    // The clock is called only for targets that passed the checks above.
    if (is_old(t, max_age_days, now())) old.insert(i);
  }
  return old;
}

// A scope without rows left to examine, or an empty list, counts as having nothing old.
bool nothing_old(const std::vector<TargetDir>& targets, const IndexSet& empty, std::optional<ArtifactGroup> scope,
                 std::uint64_t max_age_days, const Clock& now) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const TargetDir& t = targets[i];
    if (empty.contains(i) || (scope && t.group() != *scope)) continue;
    if (is_old(t, max_age_days, now())) return false;
  }
  return true;
}

std::vector<ArtifactGroup> groups_hiding_ticks(const std::vector<TargetDir>& targets,
                                               const IndexSet& selected, const IndexSet& empty,
                                               std::uint64_t max_age_days, const Clock& now) {
  std::vector<ArtifactGroup> out;
  for (ArtifactGroup group : ALL_GROUPS) {
    std::size_t old_seen = 0;
    bool hidden = false;
    for (std::size_t i : group_rows(targets, group, empty)) {
      // The age test must stay on the left: `old_seen` then counts old rows only. With four old
      // rows the fourth sees a count of 3, which is not below the limit, so a tick there is
      // hidden.
      bool shown = is_old(targets[i], max_age_days, now()) && old_seen++ < FOLDED_OLD_ROWS;
      if (!shown && selected.contains(i)) hidden = true;
    }
    if (hidden) out.push_back(group);
  }
  return out;
}

std::vector<std::size_t> settled_order(const std::vector<TargetDir>& targets, const IndexSet& settled) {
  IndexSet empty = empty_measured(targets, settled);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (!empty.contains(i)) order.push_back(i);
  // Names only matter between equal sizes, and naming costs more than comparing.
  std::vector<std::string> names = names::display_names(targets);
  // `names` covers the whole list, dropped targets included, because it is looked up by target
  // index and not by place in `order`. The stable sort keeps index order when both size and name
  // are equal.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (targets[a].size != targets[b].size) return targets[a].size > targets[b].size;
    return names[a] < names[b];
  });
  return order;
}

}  // namespace druvo::app
