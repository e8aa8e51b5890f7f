// The rules behind the list of targets the user ticks: which targets are old, what the tick-old
// command picks, how a group's check box reads and toggles, which targets are left out as
// measured empty, and the order of the list once sizing is over. Pure functions of the lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "core/scanner.h"
#include "core/timestamp.h"

namespace druvo::app {

using IndexSet = std::set<std::size_t>;
// The current time; read afresh for every target the age rule examines.
using Clock = std::function<Timestamp()>;

// The reading of a group's check box.
enum class GroupTick : std::uint8_t { Unticked = 0, Mixed = 1, Ticked = 2 };

// Whether a target counts as old: its time lies in the future, or its age in whole seconds
// reaches `max_age_days` × 86 400 (saturating). Every target is old with 0 days.
bool is_old(const TargetDir& target, std::uint64_t max_age_days, Timestamp now);

// The settled indices inside the list whose target measured 0 bytes: known to hold nothing.
IndexSet empty_measured(const std::vector<TargetDir>& targets, const IndexSet& settled);

// The indices of the group's targets that are not excluded, in list order.
std::vector<std::size_t> group_rows(const std::vector<TargetDir>& targets, ArtifactGroup group,
                                    const IndexSet& excluded);

GroupTick group_selection(const std::vector<TargetDir>& targets, const IndexSet& selected, ArtifactGroup group,
                          const IndexSet& empty);

// A click on a group's box: ticks every row of the group, or unticks them all when all were
// ticked. Measured-empty targets are never ticked.
void toggle_group(const std::vector<TargetDir>& targets, IndexSet& selected, ArtifactGroup group,
                  const IndexSet& empty);

// What the tick-old command adds: old targets that are not measured empty, never a toolchain or
// a simulator device (those are only ticked by hand).
IndexSet old_targets(const std::vector<TargetDir>& targets, const IndexSet& empty, std::uint64_t max_age_days,
                     const Clock& now = Timestamp::now);

// Whether no target of the scope (one group, or every group when none is given) is old. Counts
// toolchains and simulator devices, unlike `old_targets`.
bool nothing_old(const std::vector<TargetDir>& targets, const IndexSet& empty, std::optional<ArtifactGroup> scope,
                 std::uint64_t max_age_days, const Clock& now = Timestamp::now);

// How many old rows a folded group of the popover shows.
inline constexpr std::size_t FOLDED_OLD_ROWS = 3;

// The groups that hold a ticked target a folded group would not show (an old row after the
// first `FOLDED_OLD_ROWS`, or a recent row): a tick the user cannot see, so the group unfolds.
std::vector<ArtifactGroup> groups_hiding_ticks(const std::vector<TargetDir>& targets,
                                               const IndexSet& selected, const IndexSet& empty,
                                               std::uint64_t max_age_days, const Clock& now = Timestamp::now);

// The order of the list after sizing: every index not measured empty, largest size first; equal
// sizes by display name, then in index order.
std::vector<std::size_t> settled_order(const std::vector<TargetDir>& targets, const IndexSet& settled);

}  // namespace druvo::app
