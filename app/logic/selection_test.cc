/*
 * Checks the selection rules on small hand-made lists under a fixed clock, so each age is exact
 * and no result depends on when the tests run. Expected values are indices into the list built at
 * the top of each test.
 */
#include "app/logic/selection.h"

#include <gtest/gtest.h>

namespace druvo::app {
namespace {

constexpr std::int64_t NOW = 1'700'000'000;
// The second field is the same 500 that `make` stores, so the difference between the two times is
// exactly `age_secs`.
Timestamp fixed_now() { return {NOW, 500}; }

// A negative age puts the time in the future. The path comes from the size, so targets of equal
// size share a path, and with it a name, unless a test sets another.
TargetDir make(std::uint64_t size, TargetKind kind = TargetKind::Target, std::int64_t age_secs = 0) {
  TargetDir t;
  t.path = "/p/" + std::to_string(size);
  t.size = size;
  t.kind = kind;
  t.modified = {NOW - age_secs, 500};
  return t;
}

TEST(AgeRule, FourteenDaysToTheSecond) {
  EXPECT_TRUE(is_old(make(1, TargetKind::Target, 14 * 86400), 14, fixed_now()));
  EXPECT_FALSE(is_old(make(1, TargetKind::Target, 14 * 86400 - 1), 14, fixed_now()));
  EXPECT_TRUE(is_old(make(1, TargetKind::Target, -5), 14, fixed_now()));  // in the future
  // An age of 0 reaches a threshold of 0, so the target is old the moment it is modified.
  EXPECT_TRUE(is_old(make(1, TargetKind::Target, 0), 0, fixed_now()));
  // A day count whose seconds overflow saturates instead of wrapping to a small threshold.
  EXPECT_FALSE(is_old(make(1, TargetKind::Target, 400 * 86400), UINT64_MAX / 1000, fixed_now()));
}

TEST(EmptyMeasured, OnlySettledZeroSizesInsideTheList) {
  std::vector<TargetDir> t = {make(0), make(0), make(5)};
  // Index 2 is settled but holds 5 bytes, and 9 lies past the end of the list; neither may appear.
  EXPECT_EQ(empty_measured(t, {0, 2, 9}), (IndexSet{0}));  // 1 is not settled: not known empty
}

TEST(OldTargets, SkipsToolchainsSimulatorsAndEmptyOnes) {
  std::vector<TargetDir> t = {
      make(1, TargetKind::Target, 30 * 86400),    make(2, TargetKind::Toolchain, 90 * 86400),
      make(3, TargetKind::Simulator, 90 * 86400), make(4, TargetKind::NodeModules, 86400),
      make(0, TargetKind::Cache, 90 * 86400),     make(6, TargetKind::TmpTarget, 8 * 86400),
  };
  // At 7 days the 8-day-old entry 5 passes and the 1-day-old entry 3 does not.
  EXPECT_EQ(old_targets(t, {4}, 7, fixed_now), (IndexSet{0, 5}));
  // A limit of 0 lets entry 3 in, yet the toolchain and the simulator stay out, since their kind
  // is tested before their age.
  EXPECT_EQ(old_targets(t, {4}, 0, fixed_now), (IndexSet{0, 3, 5}));
}

TEST(NothingOld, CountsToolchainsAndHonoursScope) {
  std::vector<TargetDir> t = {make(1, TargetKind::Target, 86400), make(2, TargetKind::Toolchain, 90 * 86400)};
  EXPECT_FALSE(nothing_old(t, {}, std::nullopt, 7, fixed_now));
  // The 90-day toolchain lies outside this scope, and the only Rust target is one day old.
  EXPECT_TRUE(nothing_old(t, {}, ArtifactGroup::Rust, 7, fixed_now));
  EXPECT_FALSE(nothing_old(t, {}, ArtifactGroup::Toolchains, 7, fixed_now));
  // Marking the toolchain as empty leaves its group with no rows to examine.
  EXPECT_TRUE(nothing_old(t, {1}, ArtifactGroup::Toolchains, 7, fixed_now));
  EXPECT_TRUE(nothing_old({}, {}, std::nullopt, 0, fixed_now));
}

TEST(GroupToggle, MixedTicksAllThenUnticksAll) {
  std::vector<TargetDir> t = {make(1), make(2, TargetKind::NodeModules), make(3), make(4)};
  IndexSet sel = {0, 2};
  EXPECT_EQ(group_selection(t, sel, ArtifactGroup::Rust, {}), GroupTick::Mixed);
  toggle_group(t, sel, ArtifactGroup::Rust, {});
  // Row 1 belongs to another group, so the toggle adds only 3.
  EXPECT_EQ(sel, (IndexSet{0, 2, 3}));
  EXPECT_EQ(group_selection(t, sel, ArtifactGroup::Rust, {}), GroupTick::Ticked);
  toggle_group(t, sel, ArtifactGroup::Rust, {});
  EXPECT_EQ(sel, IndexSet{});
  EXPECT_EQ(group_selection(t, sel, ArtifactGroup::Rust, {}), GroupTick::Unticked);
}

TEST(GroupToggle, MeasuredEmptyRowsAreNeverTicked) {
  std::vector<TargetDir> t = {make(0), make(0), make(0, TargetKind::Cache)};
  IndexSet sel;
  // Both Rust rows are excluded, so the toggle finds no rows and returns without touching the
  // selection.
  toggle_group(t, sel, ArtifactGroup::Rust, {0, 1});
  EXPECT_TRUE(sel.empty());
  EXPECT_EQ(group_selection(t, sel, ArtifactGroup::Rust, {0, 1}), GroupTick::Unticked);
  // Size 0 but not settled yet: a row like any other.
  toggle_group(t, sel, ArtifactGroup::Caches, {0, 1});
  EXPECT_EQ(sel, (IndexSet{2}));
  // An empty row that happens to be selected does not keep the group from reading ticked.
  IndexSet with_empty = {0, 2};
  EXPECT_EQ(group_selection(t, with_empty, ArtifactGroup::Caches, {0}), GroupTick::Ticked);
}

TEST(SettledOrder, EqualSizesGoByName) {
  std::vector<TargetDir> t = {make(5), make(9), make(5), make(5)};
  t[0].path = "/w/zeta/target";
  t[2].path = "/w/alpha/target";
  t[3].path = "/w/mid/target";
  // The 9-byte target leads; the three of 5 bytes follow as alpha, mid, zeta.
  EXPECT_EQ(settled_order(t, {0, 1, 2, 3}), (std::vector<std::size_t>{1, 2, 3, 0}));
}

TEST(SettledOrder, DropsEmptyAndKeepsTiesInIndexOrder) {
  std::vector<TargetDir> t = {make(3), make(7), make(3), make(0)};
  // The two 3-byte targets have the same path and so the same name, which leaves their index order
  // to decide.
  EXPECT_EQ(settled_order(t, {0, 1, 2, 3}), (std::vector<std::size_t>{1, 0, 2}));
  // Unsettled zero-size targets stay.
  EXPECT_EQ(settled_order(t, {0, 1, 2}), (std::vector<std::size_t>{1, 0, 2, 3}));
}

}  // namespace
}  // namespace druvo::app
