/*
 * Drives the handler with commands and row clicks, then checks the application state, the
 * configuration read back from disk and the calls noted by the fixture's recorder `rec`. Scans and
 * the reclaim analysis finish through hand-backs on `queue`, so a test that starts one runs the
 * queue until the matching flag changes. Those flags are process-wide, which is why tests wait
 * even when they check nothing afterwards. The command table and the fold rule are tested without
 * the fixture.
 */
#include "app/logic/dispatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/logic/actions.h"
#include "app/logic/app_fixture.h"
#include "app/platform/commands.h"
#include "core/config.h"
#include "core/home.h"

namespace druvo::app {
namespace {

using testing::AppFixture;

// The enum value doubles as the index into COMMAND_NAMES, so the table must keep the order of the
// enum. A repeated name would make the set smaller than COMMAND_COUNT.
TEST(CommandTable, ThirtyFiveDistinctSelectorsRoundTrip) {
  std::set<std::string_view> names(COMMAND_NAMES.begin(), COMMAND_NAMES.end());
  EXPECT_EQ(names.size(), COMMAND_COUNT);
  for (std::size_t i = 0; i < COMMAND_COUNT; ++i) {
    EXPECT_EQ(command_named(COMMAND_NAMES[i]), static_cast<Command>(i));
    EXPECT_TRUE(COMMAND_NAMES[i].ends_with(':'));
  }
  // The lookup is exact: the same name without its closing colon is unknown.
  EXPECT_EQ(command_named("handleToggleItem"), std::nullopt);
  EXPECT_EQ(command_name(Command::Quit), "quit:");
}

class HandlerTest : public AppFixture {};

// A row's tag is 1000 plus its index, so 1001 is the second target, index 1.
TEST_F(HandlerTest, ToggleItemTicksAndUnticksAndIgnoresStaleRows) {
  set_targets({make_target("a/target", 4096), make_target("b/target", 4096)});
  platform::send("handleToggleItem:", {1001, std::nullopt});
  EXPECT_EQ(state([](AppState& s) { return s.selected; }), (IndexSet{1}));
  EXPECT_EQ(rec.count("selection_changed"), 1u);
  EXPECT_EQ(rec.count("refresh"), 0u);  // patched live, no rebuild

  rec.patches = false;  // the scan view is not live: the surface is rebuilt instead
  platform::send("handleToggleItem:", {1001, std::nullopt});
  EXPECT_EQ(state([](AppState& s) { return s.selected; }), IndexSet{});
  EXPECT_EQ(rec.count("refresh"), 1u);

  // With two targets the valid tags are 1000 and 1001. 1002 is one past the end and 999 one before
  // the start; neither these nor 0 and -5 may touch the selection.
  for (int tag : {1002, 999, 0, -5}) platform::send("handleToggleItem:", {tag, std::nullopt});
  EXPECT_EQ(state([](AppState& s) { return s.selected; }), IndexSet{});
  // The first tick above started the reclaim analysis. Waiting for its result keeps the hand-back
  // from arriving after this test has ended.
  queue.run_until([] { return RECLAIM_LANDED.load(); });
}

// RECLAIM_STARTED is already set when the command returns, but RECLAIM_LANDED and the result in
// the state need the main queue to run.
TEST_F(HandlerTest, FirstTickStartsTheAnalysisOncePerScan) {
  set_targets({make_target("a/target", 8192), make_target("b/target", 4096)});
  send(Command::HandleToggleItem, 1000);
  EXPECT_TRUE(RECLAIM_STARTED.load());
  ASSERT_TRUE(queue.run_until([] { return RECLAIM_LANDED.load(); }));
  EXPECT_TRUE(state([](AppState& s) { return s.reclaim.has_value(); }));
  // Unticking and ticking again in the same scan does not analyse again.
  send(Command::HandleToggleItem, 1000);
  // Index 0 has just been unticked, so this tick again turns an empty selection into a filled one.
  // That alone must not queue a second analysis.
  send(Command::HandleToggleItem, 1001);
  EXPECT_EQ(queue.pending(), 0u);
}

// A group box's tag is 3000 plus the group's number. 3001 is node_modules and ticks index 1 here,
// while 2999 and 3006 fall on either side of the range.
TEST_F(HandlerTest, GroupBoxTagsOutsideTheRangeAreIgnored) {
  set_targets({make_target("a/target", 4096), make_target("b/node_modules", 4096, TargetKind::NodeModules)});
  send(Command::HandleToggleGroup, 3006);
  send(Command::HandleToggleGroup, 2999);
  EXPECT_EQ(state([](AppState& s) { return s.selected; }), IndexSet{});
  send(Command::HandleToggleGroup, 3001);
  EXPECT_EQ(state([](AppState& s) { return s.selected; }), (IndexSet{1}));
  queue.run_until([] { return RECLAIM_LANDED.load(); });
}

TEST_F(HandlerTest, TickOldTicksOldTargetsButNeverToolchains) {
  TargetDir old = make_target("old/target", 4096);
  old.modified = {Timestamp::now().secs - 30 * 86400, 0};
  TargetDir fresh = make_target("new/target", 4096);
  fresh.modified = Timestamp::now();
  TargetDir toolchain = make_target("tc", 4096, TargetKind::Toolchain);
  // The toolchain gets exactly the old target's time, so its kind is the one thing that can keep
  // it out of the selection.
  toolchain.modified = old.modified;
  set_targets({old, fresh, toolchain});
  send(Command::HandleTickOld);
  EXPECT_EQ(state([](AppState& s) { return s.selected; }), (IndexSet{0}));
  queue.run_until([] { return RECLAIM_LANDED.load(); });
}

// A folded group shows its first three old rows: "Tick them" unfolds a group whose ticks would
// otherwise be out of sight, and leaves a group folded whose ticked rows all show.
TEST_F(HandlerTest, TickOldUnfoldsGroupsThatHideATickedRow) {
  Timestamp long_ago{Timestamp::now().secs - 30 * 86400, 0};
  std::vector<TargetDir> targets;
  // Four old Rust rows are one more than a fold shows, so the fourth would be ticked out of sight.
  // The two node_modules rows below both fit, and their group stays folded.
  for (int i = 0; i < 4; ++i) {
    targets.push_back(make_target("r" + std::to_string(i) + "/target", 4096));
    targets.back().modified = long_ago;
  }
  for (int i = 0; i < 2; ++i) {
    targets.push_back(make_target("n" + std::to_string(i) + "/node_modules", 4096, TargetKind::NodeModules));
    targets.back().modified = long_ago;
  }
  set_targets(targets);
  send(Command::HandleTickOld);
  // All six rows are ticked, 4 + 2, whether or not their group had to be unfolded.
  EXPECT_EQ(state([](AppState& s) { return s.selected.size(); }), 6u);
  EXPECT_EQ(state([](AppState& s) { return s.expanded; }), (std::set<std::string>{"rust"}));
  queue.run_until([] { return RECLAIM_LANDED.load(); });
}

TEST(GroupsHidingTicks, OldRowsAfterTheFoldAndTickedRecentRows) {
  Timestamp now{1'000'000'000, 0};
  // Builds a target last modified the given number of days before the fixed time: 40 days gives
  // 1,000,000,000 - 3,456,000 = 996,544,000 seconds.
  auto at = [](std::uint64_t days_ago, TargetKind kind = TargetKind::Target) {
    TargetDir t;
    t.kind = kind;
    t.size = 1;
    t.modified = {1'000'000'000 - days_ago * 86400, 0};
    return t;
  };
  // Rust: recent, old, old, old, old (the fourth old row is folded away).
  std::vector<TargetDir> targets = {at(1), at(40), at(40), at(40), at(40), at(1, TargetKind::NodeModules)};
  // Uses 30 keep-days and a clock that stands still, so 40 days is old and 1 day is recent
  // whenever the test runs.
  auto hidden = [&](IndexSet selected, IndexSet empty = {}) {
    return groups_hiding_ticks(targets, selected, empty, 30, [now] { return now; });
  };
  EXPECT_TRUE(hidden({}).empty());
  // Indices 1 to 3 are the three old rows a folded group shows; index 0 is recent and does not use
  // up one of those places.
  EXPECT_TRUE(hidden({1, 2, 3}).empty());
  EXPECT_EQ(hidden({4}), std::vector<ArtifactGroup>{ArtifactGroup::Rust});
  EXPECT_EQ(hidden({0}), std::vector<ArtifactGroup>{ArtifactGroup::Rust});  // a recent row never shows folded
  EXPECT_EQ(hidden({5}), std::vector<ArtifactGroup>{ArtifactGroup::NodeModules});
  // A measured-empty row is not a row: the fourth old one moves up into sight.
  EXPECT_TRUE(hidden({4}, {1}).empty());
}

// A header's tag is GROUP_HEADER plus the group's number, and the state keeps the group's text
// key: 3 becomes "caches". A second click removes the key again, and 6 lies past the last group.
TEST_F(HandlerTest, HeaderRowClicksFoldAndUnfoldGroups) {
  actions::row_clicked(tags::GROUP_HEADER + 3);
  EXPECT_EQ(state([](AppState& s) { return s.expanded; }), (std::set<std::string>{"caches"}));
  actions::row_clicked(tags::GROUP_HEADER + 3);
  EXPECT_TRUE(state([](AppState& s) { return s.expanded; }).empty());
  actions::row_clicked(tags::GROUP_HEADER + 6);
  EXPECT_TRUE(state([](AppState& s) { return s.expanded; }).empty());
}

// Row tags never reach the group headers' range: the click of the 99,004th row (tag 100,003
// once, the same as the caches' header) is a row's click, never a fold.
TEST_F(HandlerTest, FarRowsAreNeverTakenForGroupHeaders) {
  set_targets({make_target("a/target", 4096)});
  actions::row_clicked(tags::TARGET_ROW + 99'003);
  EXPECT_TRUE(state([](AppState& s) { return s.expanded; }).empty()) << "folded a group";
  EXPECT_TRUE(state([](AppState& s) { return s.selected; }).empty()) << "no such row: nothing ticked";
  // The click on an existing row does tick it, which shows that the far click was dropped for its
  // number and not because row clicks have no effect.
  actions::row_clicked(tags::TARGET_ROW);
  EXPECT_EQ(state([](AppState& s) { return s.selected; }), (IndexSet{0}));
}

TEST_F(HandlerTest, KeepDaysSliderRoundsClampsSavesAndResetsTheSelection) {
  set_targets({make_target("a/target", 4096)});
  with_state([](AppState& s) { s.selected = {0}; });
  // 7.5 rounds up to 8 and -0.4 ends at 0, while 30.6 and 1e300 both stop at the upper limit of
  // 30. The limit has to apply before a conversion to an integer, because converting 1e300 is
  // undefined. The step from 30 to 0 goes below 3 and asks first, so this table relies on the
  // recorder agreeing by default.
  const std::pair<double, std::uint64_t> cases[] = {{30.6, 30}, {-0.4, 0}, {7.5, 8}, {1e300, 30}};
  for (auto [value, days] : cases) {
    handler()->send(Command::SettingsSetMaxAge, platform::Sender{0, value});
    EXPECT_EQ(state([](AppState& s) { return s.config.max_age_days; }), days) << value;
    EXPECT_EQ(Config::load().max_age_days, days) << value;
  }
  EXPECT_TRUE(state([](AppState& s) { return s.selected; }).empty());
}

// Keep-days below 3 make nearly every target old: lowering them there asks first, once per change,
// and a "Cancel" leaves the setting, the file and the selection as they were.
TEST_F(HandlerTest, LoweringKeepDaysBelowThreeAsksFirst) {
  set_targets({make_target("a/target", 4096)});
  auto days = [&] { return state([](AppState& s) { return s.config.max_age_days; }); };
  auto set = [&](double value) { handler()->send(Command::SettingsSetMaxAge, platform::Sender{0, value}); };
  set(7);
  // The rows below run in order and each starts from the value the row before it left; this 7 is
  // the starting point of the first. Moving a row changes which ones should ask.
  ASSERT_EQ(Config::load().max_age_days, 7u);

  struct Case {
    double value;
    bool confirms;
    std::uint64_t stored;  // what state and file hold afterwards
    bool asked;
  } cases[] = {
      {3, true, 3, false},   // 3 is not below 3
      {2, false, 3, true},   // declined: nothing changes
      {2, true, 2, true},    // confirmed
      {2.4, true, 2, false}, // the same value again
      {1, true, 1, true},    // lower still: asked again
      {2, true, 2, false},   // raising never asks
      {0, false, 2, true},
      {0, true, 0, true},
      {5, true, 5, false},
  };
  for (const Case& c : cases) {
    rec.questions.clear();
    rec.confirms = c.confirms;
    // Ticks a row afresh each time, since an accepted change clears the selection and the next row
    // could not tell whether its own change did.
    with_state([](AppState& s) { s.selected = {0}; });
    // Cleared after the setup and just before the command, so the refresh count further down
    // covers this one change.
    rec.clear_log();
    set(c.value);
    EXPECT_EQ(days(), c.stored) << c.value;
    EXPECT_EQ(Config::load().max_age_days, c.stored) << c.value;
    ASSERT_EQ(rec.questions.size(), c.asked ? 1u : 0u) << c.value;
    if (c.asked) {
      // The question names the rounded number of days. Only 1 takes the singular; 0 reads "0
      // days".
      std::uint64_t n = std::uint64_t(std::lround(c.value));
      EXPECT_EQ(rec.questions[0].message,
                "Targets untouched for " + (n == 1 ? std::string("1 day") : std::to_string(n) + " days") +
                    " will count as old");
    }
    // Declined, the selection stays and the page is rebuilt so the slider shows the old value.
    bool declined = c.asked && !c.confirms;
    // Anything but a refusal clears the selection, even 2.4, which rounds to the 2 already stored.
    EXPECT_EQ(state([](AppState& s) { return s.selected.empty(); }), !declined) << c.value;
    EXPECT_EQ(rec.count("refresh"), 1u) << c.value;
  }
}

// A choice's tag is a base plus its value: 2400 plus hours for the interval, 2500 plus levels for
// the depth. A tag that matches no choice, such as 2550, means the row itself and opens or closes
// its list.
TEST_F(HandlerTest, DisclosureListsOpenCloseAndSwitch) {
  send(Command::SettingsDepth, 2550);
  EXPECT_EQ(open_disclosure(), Disclosure::Depth);
  send(Command::SettingsDepth, 2550);
  EXPECT_EQ(open_disclosure(), Disclosure::None);
  send(Command::SettingsInterval, 2400 + 7);  // not a choice: the row itself
  EXPECT_EQ(open_disclosure(), Disclosure::Interval);
  // Opening one list closes the other, because a single Disclosure value says which list is open.
  send(Command::SettingsDepth);
  EXPECT_EQ(open_disclosure(), Disclosure::Depth);
  send(Command::OpenSettings);
  EXPECT_EQ(open_disclosure(), Disclosure::None);
  EXPECT_EQ(state([](AppState& s) { return s.page; }), Page::Settings);
  // Opening the settings also closes an open list and sends the view back to the top, once.
  EXPECT_EQ(rec.count("reset_scroll"), 1u);
  send(Command::SettingsBack);
  EXPECT_EQ(state([](AppState& s) { return s.page; }), Page::Scan);
  EXPECT_FALSE(SCANNING.load());  // page changes never scan
}

TEST_F(HandlerTest, IntervalChoiceSchedulesAndStopsTheAutoCleanTimer) {
  EXPECT_EQ(timer(TimerSlot::AutoClean), nullptr);
  // 2406 is 2400 plus 6 hours, which gives a repeating timer of 21,600 seconds.
  send(Command::SettingsInterval, 2406);
  platform::Timer* t = timer(TimerSlot::AutoClean);
  ASSERT_NE(t, nullptr);
  EXPECT_DOUBLE_EQ(t->interval(), 6 * 3600.0);
  EXPECT_TRUE(t->repeats());
  // The timer holds the selector as text, so this string must match the name in the command table
  // or the tick would be ignored.
  EXPECT_EQ(t->command(), "autoCleanTick:");
  EXPECT_EQ(Config::load().auto_clean_hours, 6u);
  // 2400 means 0 hours, which turns the automatic clean off and removes the timer instead of
  // leaving one with an interval of zero.
  send(Command::SettingsInterval, 2400);
  EXPECT_EQ(timer(TimerSlot::AutoClean), nullptr);
  EXPECT_FALSE(SCANNING.load());
}

TEST_F(HandlerTest, DepthChoiceSavesAndRescans) {
  send(Command::SettingsDepth, 2506);
  EXPECT_EQ(state([](AppState& s) { return s.config.max_depth; }), 6u);
  EXPECT_EQ(Config::load().max_depth, 6u);
  // The scan is claimed before the command returns, so the flag can be checked at once. It is
  // cleared again by the hand-backs that run in the wait below.
  EXPECT_TRUE(SCANNING.load());
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
}

TEST_F(HandlerTest, ScanRootsAddAndRemove) {
  // The recorder returns this path in place of the user's choice in the folder dialog.
  rec.folder = root / "extra";
  send(Command::SettingsAddRoot);
  EXPECT_EQ(state([](AppState& s) { return s.config.scan_dirs.size(); }), 2u);
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));

  // A root's tag is 2300 plus its index, so 2305 asks for index 5 of a list of two.
  send(Command::SettingsRemoveRoot, 2305);  // out of range: nothing removed, still a rescan
  EXPECT_EQ(state([](AppState& s) { return s.config.scan_dirs.size(); }), 2u);
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  send(Command::SettingsRemoveRoot, 2300);
  EXPECT_EQ(state([](AppState& s) { return s.config.scan_dirs; }),
            (std::vector<std::filesystem::path>{root / "extra"}));
  EXPECT_EQ(Config::load().scan_dirs, (std::vector<std::filesystem::path>{root / "extra"}));
  // This wait is needed for the last check of the test: a scan still running from the removal
  // would look like one started by the cancelled dialog.
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));

  rec.folder.reset();  // cancelled: nothing changes
  send(Command::SettingsAddRoot);
  EXPECT_EQ(state([](AppState& s) { return s.config.scan_dirs.size(); }), 1u);
  EXPECT_FALSE(SCANNING.load());
}

TEST_F(HandlerTest, ExclusionsAddAndRemoveAndAreWrittenBackWithTheOtherKeys) {
  std::filesystem::path home = *home_dir();
  rec.folder = home / "src/archive";
  // One command adds to both lists, and the tag tells them apart. ADD_EXCLUSION fills
  // `exclude_dirs` and leaves the scan roots alone.
  send(Command::SettingsAddRoot, tags::ADD_EXCLUSION);
  EXPECT_EQ(state([](AppState& s) { return s.config.exclude_dirs; }), (std::vector<std::string>{"~/src/archive"}));
  EXPECT_EQ(state([](AppState& s) { return s.config.scan_dirs.size(); }), 1u) << "no scan root added";
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  rec.folder = "/srv/old";
  send(Command::SettingsAddRoot, tags::ADD_EXCLUSION);
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  // A folder under the home folder is stored with "~/" in front, while one elsewhere keeps its
  // full path.
  EXPECT_EQ(Config::load().exclude_dirs, (std::vector<std::string>{"~/src/archive", "/srv/old"}));

  // Another setting saved later keeps the exclusions.
  send(Command::SettingsDepth, 2506);
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  EXPECT_EQ(Config::load().exclude_dirs, (std::vector<std::string>{"~/src/archive", "/srv/old"}));

  // Two exclusions have the indices 0 and 1, so an offset of 2 is one past the end and both stay.
  send(Command::SettingsRemoveRoot, tags::REMOVE_EXCLUSION + 2);  // out of range
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  EXPECT_EQ(state([](AppState& s) { return s.config.exclude_dirs.size(); }), 2u);
  // The bare tag is index 0, "~/src/archive", which leaves "/srv/old" as the one entry.
  send(Command::SettingsRemoveRoot, tags::REMOVE_EXCLUSION);
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  EXPECT_EQ(Config::load().exclude_dirs, (std::vector<std::string>{"/srv/old"}));
  EXPECT_EQ(state([](AppState& s) { return s.config.scan_dirs.size(); }), 1u) << "no scan root removed";
}

// 2203 is 2200 plus group 3, the caches, which are off until this switch turns them on.
TEST_F(HandlerTest, ScanGroupSwitchFlipsTheGroupAndRescans) {
  send(Command::SettingsToggleGroup, 2203);
  EXPECT_TRUE(state([](AppState& s) { return s.config.scans(ArtifactGroup::Caches); }));
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  // Unlike the removal of a root that does not exist, a group out of range does not even start a
  // scan.
  send(Command::SettingsToggleGroup, 2206);  // out of range
  EXPECT_FALSE(SCANNING.load());
}

// A save that fails is silent, but the change still holds for this run, and the next save that
// succeeds writes every change made meanwhile.
TEST_F(HandlerTest, SettingsThatCannotBeSavedStillTakeEffectAndAreSavedLater) {
  // HOME points to a folder of this test's own until `env` leaves scope, so loading and saving use
  // that folder.
  druvo::testing::TempDir home{"home"};
  druvo::testing::ScopedEnv env("HOME", home.path().string());
  // A file where the settings folder belongs: the folder cannot be made, even by root.
  druvo::testing::write_file(home / ".config/druvo", "in the way");

  // 21.4 rounds to 21, which is not below 3, so no question comes between the slider and the
  // failing save.
  handler()->send(Command::SettingsSetMaxAge, platform::Sender{0, 21.4});
  send(Command::SettingsDepth, 2506);
  send(Command::SettingsToggleMenuBarSize);
  EXPECT_EQ(state([](AppState& s) { return s.config.max_age_days; }), 21u);
  EXPECT_EQ(state([](AppState& s) { return s.config.max_depth; }), 6u);
  EXPECT_FALSE(state([](AppState& s) { return s.config.menu_bar_size; }));
  // A failed save must leave the file that blocks it as it was, neither replacing nor deleting it.
  EXPECT_TRUE(std::filesystem::is_regular_file(home / ".config/druvo"));
  EXPECT_EQ(Config::load().max_depth, Config{}.max_depth);  // nothing was written
  // The rescan the depth change asks for still runs.
  EXPECT_TRUE(SCANNING.load());
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));

  std::filesystem::remove(home / ".config/druvo");
  // One unrelated switch is enough: a save writes the whole configuration from the state, so the
  // age, depth and size changes made while saving failed go out with it.
  send(Command::SettingsToggleMenuBarColor);
  Config saved = Config::load();
  EXPECT_EQ(saved.max_age_days, 21u);
  EXPECT_EQ(saved.max_depth, 6u);
  EXPECT_FALSE(saved.menu_bar_size);
  EXPECT_EQ(saved.menu_bar_color, state([](AppState& s) { return s.config.menu_bar_color; }));
  EXPECT_EQ(saved.scan_dirs, (std::vector<std::filesystem::path>{root.path()}));
}

// The alert carries the system's error text unchanged under the title of the setting. The later
// success adds no alert, so the count stays at 1.
TEST_F(HandlerTest, LoginItemFailureShowsTheAlert) {
  rec.login_error = "Permission denied (os error 13)";
  send(Command::SettingsToggleLoginItem);
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(rec.alerts[0].first, "Launch at Login");
  EXPECT_EQ(rec.alerts[0].second, "Permission denied (os error 13)");
  rec.login_error.reset();
  send(Command::SettingsToggleLoginItem);
  EXPECT_TRUE(rec.login_enabled);
  EXPECT_EQ(rec.alerts.size(), 1u);
}

// Without an updater both commands pass without effect. The same two commands work once the
// recorder reports one, so the first half cannot pass merely because they do nothing.
TEST_F(HandlerTest, UpdaterCommandsNeedAnUpdater) {
  send(Command::SettingsToggleAutoUpdate);
  send(Command::SettingsCheckForUpdates);
  EXPECT_FALSE(rec.auto_checks);
  EXPECT_EQ(rec.count("check_now"), 0u);
  rec.updater = true;
  send(Command::SettingsToggleAutoUpdate);
  send(Command::SettingsCheckForUpdates);
  EXPECT_TRUE(rec.auto_checks);
  EXPECT_EQ(rec.count("check_now"), 1u);
}

TEST_F(HandlerTest, RightOrControlClickShowsTheMenuNeverThePopover) {
  // `send_for_event` supplies the event that the handler reads through `current_event()`. The
  // three clicks have one flag set, then the other, then neither.
  platform::send_for_event("togglePopover:", {}, {true, false});
  platform::send_for_event("togglePopover:", {}, {false, true});
  EXPECT_EQ(rec.count("show_status_menu"), 2u);
  EXPECT_EQ(rec.count("toggle_popover"), 0u);
  platform::send_for_event("togglePopover:", {}, {false, false});
  EXPECT_EQ(rec.count("toggle_popover"), 1u);
}

TEST_F(HandlerTest, RevealTakesThePathOfTheTarget) {
  set_targets({make_target("a/target", 4096)});
  // A reveal tag is 10000 plus the row's index. With one target, 10001 has no row, and 1000
  // belongs to the tick boxes, so just the first of the three commands reveals anything.
  send(Command::HandleRevealItem, 10000);
  send(Command::HandleRevealItem, 10001);
  send(Command::HandleRevealItem, 1000);
  ASSERT_EQ(rec.revealed.size(), 1u);
  EXPECT_EQ(rec.revealed[0], (root / "a/target").string());
  EXPECT_TRUE(rec.alerts.empty());
  // Nothing could show it, not even its folder: the user is told so.
  rec.reveal_works = false;
  send(Command::HandleRevealItem, 10000);
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(rec.alerts[0].first, "Show in Folder");
  // Only the path is looked for in the message, so its wording can change without breaking the
  // test.
  EXPECT_NE(rec.alerts[0].second.find((root / "a/target").string()), std::string::npos) << rec.alerts[0].second;
}

TEST_F(HandlerTest, AutoScanTickWaitsForScansAndCleans) {
  // The flag is set by hand to stand for a running clean; no clean is started.
  CLEANING.store(true);
  send(Command::AutoScanTick);
  EXPECT_FALSE(SCANNING.load());
  CLEANING.store(false);
  // Counted before the scan starts: its discovery thread may hand back before the next line.
  std::size_t posted = queue.posted();
  send(Command::AutoScanTick);
  EXPECT_TRUE(SCANNING.load());
  send(Command::AutoScanTick);  // a scan runs: nothing more starts
  send(Command::HandleRescan);
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  // `posted()` counts everything queued so far, including what has already run. A second scan,
  // from the extra tick or from the rescan, would raise the difference above 2.
  EXPECT_EQ(queue.posted(), posted + 2);  // one scan: scan done and sizes done
}

TEST_F(HandlerTest, CommandsBeforeTheStateIsInstalledChangeNothing) {
  // Removes the state but leaves the handler in place, so the commands still arrive and have to
  // cope with its absence.
  uninstall();
  for (std::size_t i = 0; i < COMMAND_COUNT; ++i) {
    auto c = static_cast<Command>(i);
    // Quit needs no state and goes straight to the desktop, so it has no part in this check.
    if (c == Command::Quit) continue;
    // The sender carries both a row's tag and a value, so that commands reading either one get
    // past their first test.
    handler()->send(c, platform::Sender{1000, 3.0});
  }
  EXPECT_FALSE(SCANNING.load());
  EXPECT_FALSE(CLEANING.load());
  EXPECT_EQ(queue.pending(), 0u);
}

TEST_F(HandlerTest, DoneAcknowledgementClearsTheResultAndRescans) {
  // Sets up the end of a clean by hand. Both `done` and `finished` are filled because the
  // acknowledgement has to empty the two of them.
  with_state([](AppState& s) {
    s.page = Page::Done;
    s.done = DoneSummary{};
    s.finished = CleanProgress{};
  });
  send(Command::HandleDoneAck);
  EXPECT_EQ(state([](AppState& s) { return s.page; }), Page::Scan);
  EXPECT_FALSE(state([](AppState& s) { return s.done.has_value() || s.finished.has_value(); }));
  EXPECT_TRUE(SCANNING.load());
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
}

}  // namespace
}  // namespace druvo::app
