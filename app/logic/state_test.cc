/*
 * Exercises the state record on small hand-built target lists, then the borrow rules on the
 * installed slot. Most cases work on a local `AppState` and never touch the slot, so they are
 * independent of each other. The borrow cases share the thread's slot and therefore clear it
 * themselves. Only the reference path case needs real directories.
 */
#include "app/logic/state.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace druvo::app {
namespace {

using druvo::testing::TempDir;

TargetDir make(const std::string& path, std::uint64_t size, TargetKind kind = TargetKind::Target) {
  TargetDir t;
  t.path = path;
  t.size = size;
  t.kind = kind;
  return t;
}

// Nothing is settled or ticked yet; each test sets the index sets it needs by hand.
AppState with_targets(std::vector<TargetDir> targets) {
  AppState s(Config{});
  s.targets = std::move(targets);
  return s;
}

TEST(FinishSizing, DropsEmptyOrdersAndRemapsTheSelection) {
  AppState s = with_targets({make("/a", 5), make("/b", 0), make("/c", 9)});
  s.settled = {0, 1, 2};
  // The tick is on /a, which moves from index 0 to 1 once /b is dropped and /c goes first. The
  // group key and page are not positions and must come through unchanged.
  s.selected = {0};
  s.expanded = {"rust"};
  s.page = Page::Settings;
  s.finish_sizing();
  ASSERT_EQ(s.targets.size(), 2u);
  EXPECT_EQ(s.targets[0].path, "/c");
  EXPECT_EQ(s.targets[1].path, "/a");
  EXPECT_EQ(s.selected, (IndexSet{1}));
  EXPECT_EQ(s.settled, (IndexSet{0, 1}));
  EXPECT_EQ(s.expanded, (std::set<std::string>{"rust"}));
  EXPECT_EQ(s.page, Page::Settings);
}

// With ties reordered, the tick on index 2 would have to move, so the last check also relies on a
// stable order.
TEST(FinishSizing, EqualSizesKeepTheirOrder) {
  AppState s = with_targets({make("/a", 4), make("/b", 4), make("/c", 4)});
  s.settled = {0, 1, 2};
  s.selected = {2};
  s.finish_sizing();
  EXPECT_EQ(s.targets[0].path, "/a");
  EXPECT_EQ(s.targets[2].path, "/c");
  EXPECT_EQ(s.selected, (IndexSet{2}));
}

TEST(Sizes, SumsWithoutAnAnalysisAndIgnoreStaleIndices) {
  AppState s = with_targets({make("/a", 5), make("/b", UINT64_MAX - 1), make("/c", 9)});
  EXPECT_EQ(s.total_size(), UINT64_MAX);  // saturates
  // Index 7 lies past the end and adds nothing, leaving 5 + 9.
  s.selected = {0, 2, 7};
  EXPECT_EQ(s.selected_size(), 14u);
}

TEST(Sizes, AnalysisCountsOnlyWhileItCoversTheTargets) {
  AppState s = with_targets({make("/a", 5), make("/b", 7)});
  // The analysis gives 3 and 4 where the sizes are 5 and 7, so each total shows which source
  // answered: 7 or 12.
  s.reclaim = Reclaim{{"/a", "/b"}, Attribution{{3, 4}, {}}};
  s.selected = {1};
  EXPECT_EQ(s.total_size(), 7u);
  EXPECT_EQ(s.selected_size(), 4u);
  // The count is the same but the paths differ, which is enough for the analysis to stop covering
  // the list and the plain sums to return.
  s.targets = {make("/x", 5), make("/y", 7)};
  EXPECT_EQ(s.total_size(), 12u);
  EXPECT_EQ(s.selected_size(), 7u);
}

// The tray's total leaves out what a clean removed whole, from the moment the clean ends until a
// new scan replaces the list; a target left in part still counts.
TEST(Sizes, TotalLeftDropsWhatACleanRemoved) {
  AppState s = with_targets({make("/a", 5), make("/b", 7), make("/c", 11)});
  auto item = [](std::size_t index, ItemState state) {
    CleanItem i;
    i.index = index;
    i.state = state;
    return i;
  };
  EXPECT_EQ(s.total_left(), 23u);
  // Of 5 + 7 + 11 only the 5 goes: the partial item keeps its full 7, and index 9 names no target.
  s.clean = CleanProgress{{item(0, ItemState::Removed), item(1, ItemState::Partial), item(9, ItemState::Removed)}};
  EXPECT_EQ(s.total_left(), 18u);
  s.finished = std::exchange(s.clean, std::nullopt);
  EXPECT_EQ(s.total_left(), 18u);
  // Now the analysis answers: 3 + 4 + 6 is 13, and 10 without the removed target. `total_size`
  // disregards the clean.
  s.reclaim = Reclaim{{"/a", "/b", "/c"}, Attribution{{3, 4, 6}, {}}};
  EXPECT_EQ(s.total_left(), 10u);
  EXPECT_EQ(s.total_size(), 13u);
  // Acknowledged: the result goes, the removed target's size with it.
  s.forget_removed();
  // Clearing the result only after `forget_removed` matters, since the removed indices are read
  // from it. Both totals are then 0 + 7 + 11, as the analysis was dropped as well.
  s.finished.reset();
  EXPECT_EQ(s.total_left(), 18u);
  EXPECT_EQ(s.total_size(), 18u);
}

TEST(GroupSettled, EmptyGroupsAndPartialSettling) {
  AppState s = with_targets({make("/a", 1), make("/b", 1, TargetKind::NodeModules)});
  EXPECT_TRUE(s.group_settled(ArtifactGroup::Caches));
  EXPECT_FALSE(s.group_settled(ArtifactGroup::Rust));
  // Index 1 is the node modules target, so /a alone keeps its group unsettled.
  s.settled = {1};
  EXPECT_FALSE(s.group_settled(ArtifactGroup::Rust));
  EXPECT_TRUE(s.group_settled(ArtifactGroup::NodeModules));
  EXPECT_TRUE(with_targets({}).group_settled(ArtifactGroup::Rust));
}

TEST(ReferencePath, SkipsMissingRootsThenFallsBackToTheFirstTarget) {
  TempDir tmp;
  AppState s = with_targets({});
  s.config.scan_dirs = {tmp / "gone", tmp.path()};
  EXPECT_EQ(s.reference_path(), tmp.path());
  EXPECT_TRUE(s.disk_stats().has_value());
  s.config.scan_dirs = {tmp / "gone"};
  EXPECT_EQ(s.reference_path(), std::nullopt);
  EXPECT_EQ(s.disk_stats(), std::nullopt);
  s.targets = {make("/nowhere/t", 1)};
  EXPECT_EQ(s.reference_path(), std::filesystem::path("/nowhere/t"));
  EXPECT_EQ(s.disk_stats(), std::nullopt);  // the volume query fails
}

TEST(ResetSelection, EmptiesSelectionAndFoldsGroups) {
  AppState s = with_targets({make("/a", 1)});
  s.selected = {0};
  s.expanded = {"rust", "caches"};
  s.reset_selection();
  EXPECT_TRUE(s.selected.empty());
  EXPECT_TRUE(s.expanded.empty());
}

TEST(Borrow, NothingHappensWithoutAState) {
  // Another test may have left a state on this thread.
  uninstall();
  bool ran = false;
  with_state([&](AppState&) { ran = true; });
  EXPECT_FALSE(ran);
  // The fallback and the operation's result differ in both halves, so the check tells which one
  // came back.
  EXPECT_EQ(with_state_ret(std::pair{false, true}, [](AppState&) { return std::pair{true, false}; }),
            (std::pair{false, true}));
}

TEST(Borrow, InstallReplacesTheState) {
  install(with_targets({make("/a", 1)}));
  install(with_targets({make("/b", 1), make("/c", 2)}));
  EXPECT_EQ(with_state_ret<std::size_t>(0, [](AppState& s) { return s.targets.size(); }), 2u);
  // Leaves the slot empty for whichever test runs next on this thread.
  uninstall();
}

TEST(BorrowDeathTest, NestedBorrowStopsTheProgram) {
  // The death statement runs in a child process, so the state installed there never reaches this
  // one. The threadsafe style starts that child by running the test binary again.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        install(with_targets({}));
        with_state([](AppState&) { with_state([](AppState&) {}); });
      },
      "nested borrow");
}

}  // namespace
}  // namespace druvo::app
