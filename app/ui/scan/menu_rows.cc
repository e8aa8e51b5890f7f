/*
 * Turns the flat target list into the groups and rows a scan list draws. plan_groups looks up
 * display names and hands over to plan_groups_named, which walks ALL_GROUPS in order, sorts each
 * group's targets into old and recent with is_old, and then picks the rows to show. Membership::of
 * runs the same planner and keeps just indices and totals, so what it yields cannot drift from the
 * drawn plan. A row's index is its position in `targets`, so a plan is good for that list alone.
 */
#include "app/ui/scan/menu_rows.h"

#include <limits>

#include "app/logic/names.h"

namespace druvo::ui {

namespace menu_rows {

bool is_old(const TargetDir& target, std::uint64_t keep_days, Timestamp now) {
  if (target.modified > now) return true;
  if (keep_days > std::numeric_limits<std::uint64_t>::max() / 86400) return false;
  auto age = elapsed(target.modified, now);
  // An age that cannot be told counts as recent. The limit is inclusive: with keep_days 7, 604 800
  // seconds is old and 604 799 is not.
  return age && age->secs >= keep_days * 86400;
}

std::vector<GroupPlan> plan_groups_named(const std::vector<TargetDir>& targets, const std::vector<std::string>& names,
                                         const app::IndexSet& empty, const Fold& fold, Timestamp now) {
  std::vector<GroupPlan> plans;
  for (std::size_t g = 0; g < ALL_GROUPS.size(); ++g) {
    ArtifactGroup group = ALL_GROUPS[g];
    std::vector<std::size_t> old_rows;
    std::vector<std::size_t> recent_rows;
    std::uint64_t bytes = 0;
    bool mixed = false;
    std::optional<TargetKind> first_kind;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const TargetDir& t = targets[i];
      // Empty targets leave before first_kind is set, so they can neither turn on kind labels nor
      // add to the counts.
      if (t.group() != group || empty.count(i)) continue;
      if (!first_kind) first_kind = t.kind;
      if (tag(t.kind) != tag(*first_kind)) mixed = true;
      bytes = bytes > std::numeric_limits<std::uint64_t>::max() - t.size ? std::numeric_limits<std::uint64_t>::max()
                                                                         : bytes + t.size;
      (is_old(t, fold.keep_days, now) ? old_rows : recent_rows).push_back(i);
    }
    std::size_t total = old_rows.size() + recent_rows.size();
    if (total == 0) continue;

    std::vector<std::size_t> shown;
    if (fold.open[g]) {
      shown = old_rows;
      shown.insert(shown.end(), recent_rows.begin(), recent_rows.end());
    } else {
      // Without a cap a folded group shows every old row; its recent rows stay out until it is
      // opened, though `total` counts them.
      std::size_t cap = fold.cap.value_or(old_rows.size());
      shown.assign(old_rows.begin(), old_rows.begin() + std::min(cap, old_rows.size()));
    }

    GroupPlan plan;
    plan.group = group;
    plan.total = total;
    plan.old = old_rows.size();
    plan.recent = total - plan.old;
    plan.bytes = bytes;
    for (std::size_t i : shown) {
      RowPlan row;
      row.name = i < names.size() ? names[i] : std::string();
      row.target = targets[i];
      if (mixed) row.kind_label = std::string(tag(targets[i].kind));
      row.index = i;
      plan.rows.push_back(std::move(row));
    }
    plans.push_back(std::move(plan));
  }
  return plans;
}

std::vector<GroupPlan> plan_groups(const std::vector<TargetDir>& targets, const app::IndexSet& empty,
                                   const Fold& fold, Timestamp now) {
  return plan_groups_named(targets, app::names::display_names(targets), empty, fold, now);
}

}  // namespace menu_rows

Membership Membership::of(const std::vector<TargetDir>& targets, const app::IndexSet& empty, const Fold& fold,
                          Timestamp now) {
  // Names do not change what is shown: plan without them.
  std::vector<std::string> no_names;
  Membership m;
  for (const GroupPlan& g : menu_rows::plan_groups_named(targets, no_names, empty, fold, now)) {
    for (const RowPlan& r : g.rows) m.indices.push_back(r.index);
    m.groups.emplace_back(g.group, g.total);
  }
  return m;
}

}  // namespace druvo::ui
