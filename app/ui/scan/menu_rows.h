// The plan of the scan list: which groups appear, which of their rows are shown and in which
// order (old rows first), with the counts the group headers show. Pure functions of the targets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/logic/selection.h"
#include "core/scanner.h"

namespace druvo::ui {

// How the list folds: rows split by age (always), the keep-days, the row cap of a folded group
// (3 in the popover, none in the window) and which groups are open (in ALL_GROUPS order).
struct Fold {
  bool split_by_age = true;
  std::uint64_t keep_days = 0;
  std::optional<std::size_t> cap;
  std::array<bool, 6> open{};
};

struct RowPlan {
  std::string name;        // display name
  TargetDir target;
  std::string kind_label;  // the kind's tag when the group mixes kinds, else empty
  std::size_t index = 0;
};

struct GroupPlan {
  std::vector<RowPlan> rows;  // shown rows
  std::size_t total = 0;
  std::size_t old = 0;
  std::size_t recent = 0;
  std::uint64_t bytes = 0;  // all rows, saturating
  ArtifactGroup group = ArtifactGroup::Rust;
};

// What a scan list shows: the shown rows' indices in display order, and each planned group with
// its total row count.
struct Membership {
  std::vector<std::size_t> indices;
  std::vector<std::pair<ArtifactGroup, std::size_t>> groups;

  static Membership of(const std::vector<TargetDir>& targets, const app::IndexSet& empty, const Fold& fold,
                       Timestamp now = Timestamp::now());
  friend bool operator==(const Membership&, const Membership&) = default;
};

namespace menu_rows {

// Whether a row counts as old in the list: a future time, or an age of at least keep-days
// (none is, by age, when keep-days × 86 400 overflows).
bool is_old(const TargetDir& target, std::uint64_t keep_days, Timestamp now);

std::vector<GroupPlan> plan_groups(const std::vector<TargetDir>& targets, const app::IndexSet& empty,
                                   const Fold& fold, Timestamp now = Timestamp::now());

// The same plan with names supplied by the caller (one per target), to save computing them again.
std::vector<GroupPlan> plan_groups_named(const std::vector<TargetDir>& targets, const std::vector<std::string>& names,
                                         const app::IndexSet& empty, const Fold& fold, Timestamp now);

}  // namespace menu_rows
}  // namespace druvo::ui
