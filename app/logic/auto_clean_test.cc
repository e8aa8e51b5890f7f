/*
 * Tests the automatic clean from its small helpers up to whole runs on real folders. Two tests
 * check plain functions, one sends AutoCleanTick under each blocking condition, and the rest start
 * or call a run and look at what it leaves. A run reports through three channels that the tests
 * compare: the disk, the receipt of what was given back, and the snapshot, which waits until it is
 * applied or a scan drops it. Hooks step into a run to break the clock or change the disk right
 * before a target's turn. The flags CLEANING, RUNNING, SCANNING and STOP_AFTER are shared with the
 * application, so a test that raises one must see it lowered again.
 */
#include "app/logic/auto_clean.h"

#include <gtest/gtest.h>

#include "app/logic/app_fixture.h"
#include "app/logic/protected_fixture.h"
#include "app/logic/tasks.h"
#include "core/home.h"
#include "core/sizes.h"
#include "tests/support/clean_lock_holder.h"

namespace druvo::app {
namespace {

using druvo::testing::set_mtime;
using druvo::testing::write_bytes;
using druvo::testing::write_file;
using testing::AppFixture;

// A fixed clock in seconds, so that ages in the candidate test are exact.
constexpr std::int64_t NOW = 1'700'000'000;

TEST(Receipt, CountsNamesAndGroupLabelsInOrder) {
  // The group counts add up to the number of names, 2 + 1 = 3, and 3 * 1024 * 1024 bytes print as
  // 3.0M.
  auto_clean::Receipt r{{{ArtifactGroup::Rust, 2}, {ArtifactGroup::NodeModules, 1}}, {"a", "b", "c"}, 3 * 1024 * 1024};
  EXPECT_EQ(auto_clean::format_receipt(r), "Auto-cleaned 3 targets (a, b, c) \u00b7 Rust/Node \u00b7 3.0M");
  // With nothing given back the size is still printed, as 0B without a decimal.
  auto_clean::Receipt others{{{ArtifactGroup::BuildOutput, 1}, {ArtifactGroup::Caches, 1}}, {"x", "y"}, 0};
  EXPECT_EQ(auto_clean::format_receipt(others), "Auto-cleaned 2 targets (x, y) \u00b7 Builds/Caches \u00b7 0B");
}

TEST(CandidateIndices, OnlyDatedOldTargetsOfEnabledGroupsAndNeverToolsOwnTargets) {
  auto at = [](const char* path, TargetKind kind) {
    TargetDir t;
    t.path = path;
    t.kind = kind;
    return t;
  };
  // Order matters: the result is a list of positions in this vector, where /old is 0 and /edge is
  // 7.
  std::vector<TargetDir> targets = {
      at("/old", TargetKind::Target),       at("/young", TargetKind::Target),
      at("/undated", TargetKind::Target),   at("/tool", TargetKind::Toolchain),
      at("/sim", TargetKind::Simulator),    at("/cache", TargetKind::Cache),
      at("/future", TargetKind::Target),    at("/edge", TargetKind::NodeModules),
  };
  // /undated has no entry, and a target without a verified time must not count as old. /future
  // lies 10 seconds after the clock, so its age would be negative.
  VerifiedTimes verified = {{"/old", {NOW - 30 * 86400, 0}},  {"/young", {NOW - 86400, 0}},
                            {"/tool", {NOW - 90 * 86400, 0}}, {"/sim", {NOW - 90 * 86400, 0}},
                            {"/cache", {NOW - 90 * 86400, 0}}, {"/future", {NOW + 10, 0}},
                            {"/edge", {NOW - 7 * 86400, 0}}};
  Config config;
  config.max_age_days = 7;
  // Toolchains and simulators are enabled, so /tool and /sim are dropped for their kind although
  // they are 90 days old. /cache is just as old, but no cache group is listed.
  config.scan_groups = {"rust", "node_modules", "toolchains", "simulators"};
  // /old is 30 days old and /edge exactly 7 days, 604,800 seconds, so the limit itself counts as
  // old enough. /young, at one day, does not.
  EXPECT_EQ(auto_clean::candidate_indices(targets, verified, config, {NOW, 0}), (std::vector<std::size_t>{0, 7}));
  // Zero switches the automatic clean off; it does not mean that every age qualifies.
  config.max_age_days = 0;
  EXPECT_TRUE(auto_clean::candidate_indices(targets, verified, config, {NOW, 0}).empty());
}

class AutoCleanTest : public AppFixture {
 protected:
  // Each wait blocks while its flag is still true and returns at once when it is already false. A
  // refused start therefore falls straight through, and the caller has to check the outcome
  // itself.
  void start_and_wait() {
    auto_clean::start();
    RUNNING.wait(true);
    CLEANING.wait(true);
  }
};

// Each block sets up one obstacle and takes it away before the next, so that a refusal has a
// single cause.
TEST_F(AutoCleanTest, StartIsRefusedWhenItMustNotRun) {
  with_state([](AppState& s) { s.config.max_age_days = 0; });
  send(Command::AutoCleanTick);
  EXPECT_FALSE(CLEANING.load());
  with_state([](AppState& s) { s.config.max_age_days = 7; });

  rec.open = true;  // the popover is open: the next tick tries again
  send(Command::AutoCleanTick);
  EXPECT_FALSE(CLEANING.load());
  rec.open = false;

  SCANNING.store(true);
  send(Command::AutoCleanTick);
  EXPECT_FALSE(RUNNING.load());
  SCANNING.store(false);

  with_state([](AppState& s) { s.page = Page::Clean; });
  send(Command::AutoCleanTick);
  EXPECT_FALSE(RUNNING.load());
  with_state([](AppState& s) { s.page = Page::Scan; });

  // CLEANING is raised by the test itself here, so RUNNING is the flag that shows whether a run
  // began.
  CLEANING.store(true);
  send(Command::AutoCleanTick);
  EXPECT_FALSE(RUNNING.load());
  CLEANING.store(false);

  // This comes last because the test does not undo it.
  uninstall();
  send(Command::AutoCleanTick);
  EXPECT_FALSE(CLEANING.load());
}

TEST_F(AutoCleanTest, ARunLeavesASnapshotThatOpeningAppliesAndAScanDiscards) {
  STOP_AFTER.store(true);  // left over from an earlier clean: a new run clears it
  start_and_wait();
  EXPECT_FALSE(CLEANING.load());
  EXPECT_FALSE(STOP_AFTER.load());
  ASSERT_TRUE(auto_clean::snapshot_pending());
  // An outdated list with its first row ticked, to show that applying the snapshot replaces both.
  set_targets({make_target("stale/target", 4096)});
  with_state([](AppState& s) { s.selected = {0}; });
  auto_clean::apply_pending_snapshot();
  EXPECT_FALSE(auto_clean::snapshot_pending());
  // Selections are indices into the target list, so they must be emptied when the list changes, or
  // index 0 would tick a different target.
  EXPECT_TRUE(state([](AppState& s) { return s.selected.empty() && !s.reclaim; }));
  EXPECT_EQ(state([](AppState& s) { return s.settled.size() == s.targets.size(); }), true);

  // The first snapshot was used up by applying it, so the scan needs a second run to have
  // something to discard.
  start_and_wait();
  ASSERT_TRUE(auto_clean::snapshot_pending());
  tasks::start_scan();
  EXPECT_FALSE(auto_clean::snapshot_pending());
  EXPECT_EQ(auto_clean::receipt_line(), std::nullopt);
  // Let the scan finish on the queue, so that it does not run on past the end of the test.
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
}

TEST_F(AutoCleanTest, AStopRequestBeforeMeasuringLeavesNoResults) {
  // The flag is already up when the run begins, so a list that was not fully measured must not be
  // offered as a snapshot.
  std::atomic<bool> stop{true};
  Config config;
  config.scan_dirs = {root.path()};
  auto_clean::run(config, stop);
  EXPECT_FALSE(auto_clean::snapshot_pending());
}

TEST_F(AutoCleanTest, AnUnexpectedFailureIsReportedAndSurvived) {
  // guarded_run() is called directly, so the test raises the flags that it is expected to lower
  // even when the run throws. CLEANING left true would make later ticks refuse to start.
  CLEANING.store(true);
  RUNNING.store(true);
  std::atomic<bool> stop{false};
  Config config;
  config.scan_dirs = {root.path()};
  auto_clean::Hooks hooks;
  hooks.now = []() -> Timestamp { throw std::runtime_error("boom"); };
  ::testing::internal::CaptureStderr();
  auto_clean::guarded_run(config, stop, hooks);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "druvo: automatic clean stopped unexpectedly\n");
  EXPECT_FALSE(CLEANING.load());
  EXPECT_FALSE(RUNNING.load());
}

// A project untouched for a month, and another whose files were just as old until something wrote
// into it right before its turn: only the first goes.
TEST_F(AutoCleanTest, SkipsATargetWrittenToJustBeforeItsTurn) {
  std::int64_t month_ago = Timestamp::now().secs - 30 * 86400;
  for (const char* name : {"idle", "busy"}) {
    auto project = root / name;
    write_file(project / "package.json", "{}");
    write_bytes(project / "node_modules/dep/out.bin", 64 * 1024);
    // Writing gave all three levels the current time, so they are aged afterwards. package.json
    // stays new, and "idle" is cleaned all the same: its time lies outside the target.
    for (const char* p : {"node_modules/dep/out.bin", "node_modules/dep", "node_modules"})
      set_mtime(project / p, month_ago);
  }
  // A target without a time would not be a candidate, and the checks below would then fail for an
  // unrelated reason.
  if (!measure_dir_with_modified(root / "idle/node_modules").second)
    FAIL() << "the core measured no modification time";

  Config config;
  config.scan_dirs = {root.path()};
  config.scan_groups = {"node_modules"};  // found under the root only, never in /tmp
  config.max_age_days = 7;
  std::atomic<bool> stop{false};
  auto_clean::Hooks hooks;
  // Called when the candidates are already chosen, so the new file makes the age found earlier out
  // of date.
  hooks.before_job = [&](const TargetDir& t) {
    if (t.path == root / "busy/node_modules") write_file(t.path / "dep/fresh.js", "new");
  };
  auto_clean::run(config, stop, hooks);

  EXPECT_FALSE(std::filesystem::exists(root / "idle/node_modules"));
  EXPECT_TRUE(std::filesystem::exists(root / "busy/node_modules/dep/out.bin"));
  auto receipt = auto_clean::receipt();
  ASSERT_TRUE(receipt);
  // The receipt names the project folder, not node_modules.
  EXPECT_EQ(receipt->names, (std::vector<std::string>{"idle"}));
  auto_clean::apply_pending_snapshot();
  auto left = state([](AppState& s) { return s.targets; });
  // The snapshot must leave out what the run has just removed.
  EXPECT_TRUE(std::none_of(left.begin(), left.end(), [&](const TargetDir& t) { return t.path == root / "idle/node_modules"; }));
}

// A target swapped for a link to another folder right before its turn: the folder the link
// points to is never touched, and nothing is reported as cleaned.
TEST_F(AutoCleanTest, NeverFollowsATargetSwappedForALink) {
  std::int64_t month_ago = Timestamp::now().secs - 30 * 86400;
  auto project = root / "swap";
  write_file(project / "package.json", "{}");
  write_bytes(project / "node_modules/dep/out.bin", 64 * 1024);
  write_bytes(root / "precious/data.bin", 64 * 1024);
  // The precious folder is aged too; a fresh time could spare it and hide that the link was
  // followed.
  for (auto p : {project / "node_modules/dep/out.bin", project / "node_modules/dep", project / "node_modules",
                 root / "precious/data.bin", root / "precious"})
    set_mtime(p, month_ago);
  if (!measure_dir_with_modified(project / "node_modules").second)
    FAIL() << "the core measured no modification time";

  Config config;
  config.scan_dirs = {root.path()};
  config.scan_groups = {"node_modules"};
  config.max_age_days = 7;
  std::atomic<bool> stop{false};
  auto_clean::Hooks hooks;
  int swapped = 0;
  hooks.before_job = [&](const TargetDir& t) {
    std::filesystem::remove_all(t.path);
    std::filesystem::create_directory_symlink(root / "precious", t.path);
    ++swapped;
  };
  auto_clean::run(config, stop, hooks);

  ASSERT_EQ(swapped, 1);  // the old target was a candidate
  EXPECT_TRUE(std::filesystem::exists(root / "precious/data.bin"));
  EXPECT_TRUE(std::filesystem::is_symlink(project / "node_modules"));
  // Nothing was given back: no receipt, but the list is still left for the next opening.
  EXPECT_EQ(auto_clean::receipt(), std::nullopt);
  EXPECT_TRUE(auto_clean::snapshot_pending());
}

// Everything here is a month old, so only the guards stand between the automatic clean and the
// protected folders.
TEST_F(AutoCleanTest, LeavesProtectedFoldersWholeHoweverOld) {
  ASSERT_TRUE(testing::make_protected_projects(root.path()));
  testing::age_all(root.path(), Timestamp::now().secs - 30 * 86400);
  if (!measure_dir_with_modified(root / "free/node_modules").second)
    FAIL() << "the core measured no modification time";
  Config config;
  config.scan_dirs = {root.path()};
  config.scan_groups = {"node_modules", "build_output"};
  config.max_age_days = 7;
  std::atomic<bool> stop{false};
  // Records the targets that reach their turn. Protected folders must be dropped before that, not
  // merely refused at removal.
  std::vector<std::filesystem::path> jobs;
  auto_clean::Hooks hooks;
  hooks.before_job = [&](const TargetDir& t) { jobs.push_back(t.path); };
  auto_clean::run(config, stop, hooks);
  EXPECT_EQ(jobs, (std::vector<std::filesystem::path>{root / "free/node_modules"}));
  testing::expect_protected_projects_whole(root.path());
}

// A project marked with .druvokeep after the automatic clean's scan, right before its turn: the
// guards' look keeps it, the clean says why, and it gives back nothing: no receipt entry, its
// size still listed in the snapshot.
TEST_F(AutoCleanTest, RefusesATargetMarkedAfterItsScanAndSaysWhy) {
  std::int64_t month_ago = Timestamp::now().secs - 30 * 86400;
  for (const char* name : {"idle", "marked"}) {
    auto project = root / name;
    write_file(project / "package.json", "{}");
    write_bytes(project / "node_modules/dep/out.bin", 64 * 1024);
  }
  testing::age_all(root.path(), month_ago);
  if (!measure_dir_with_modified(root / "idle/node_modules").second)
    FAIL() << "the core measured no modification time";

  Config config;
  config.scan_dirs = {root.path()};
  config.scan_groups = {"node_modules"};
  config.max_age_days = 7;
  std::atomic<bool> stop{false};
  auto_clean::Hooks hooks;
  std::vector<std::filesystem::path> jobs;
  hooks.before_job = [&](const TargetDir& t) {
    jobs.push_back(t.path);
    // Above the target, so that the target itself stays as old as it was.
    if (t.path == root / "marked/node_modules") write_file(root / "marked/.druvokeep");
  };
  ::testing::internal::CaptureStdout();
  auto_clean::run(config, stop, hooks);
  std::string out = ::testing::internal::GetCapturedStdout();

  // Unlike the protected folders above, the marked target gets its turn, so the refusal comes from
  // the later look.
  EXPECT_EQ(jobs.size(), 2u) << "both were old enough to be candidates";
  EXPECT_EQ(out, "Could not clean marked: marked with .druvokeep; nothing was removed\n");
  EXPECT_FALSE(std::filesystem::exists(root / "idle/node_modules"));
  EXPECT_TRUE(std::filesystem::exists(root / "marked/node_modules/dep/out.bin"));
  auto receipt = auto_clean::receipt();
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->names, (std::vector<std::string>{"idle"}));
  // The count is 1, not 2: a refused target adds nothing to its group.
  EXPECT_EQ(receipt->groups,
            (std::vector<std::pair<ArtifactGroup, std::uint64_t>>{{ArtifactGroup::NodeModules, 1}}));
  auto_clean::apply_pending_snapshot();
  auto left = state([](AppState& s) { return s.targets; });
  auto marked = std::find_if(left.begin(), left.end(),
                             [&](const TargetDir& t) { return t.path == root / "marked/node_modules"; });
  ASSERT_NE(marked, left.end()) << "still there, still listed";
  // At least the 65,536 bytes of out.bin, so the refusal did not subtract its size.
  EXPECT_GE(marked->size, 64u * 1024);
}

// `druvo clean-old` from the timer (or any other clean) holding the removal lock in the user's
// folder: the automatic clean says so and removes nothing; its next turn, with the lock free,
// removes.
TEST_F(AutoCleanTest, WhileAnotherCleanHoldsTheLockRemovesNothingAndSaysSo) {
  write_file(root / "idle/package.json", "{}");
  write_bytes(root / "idle/node_modules/dep/out.bin", 64 * 1024);
  testing::age_all(root.path(), Timestamp::now().secs - 30 * 86400);
  Config config;
  config.scan_dirs = {root.path()};
  config.scan_groups = {"node_modules"};
  config.max_age_days = 7;
  std::atomic<bool> stop{false};
  auto home = home_dir();
  ASSERT_TRUE(home);

  druvo::testing::CleanLockHolder timer(*home / ".config/druvo/clean.lock");
  // Without a held lock the run would simply clean, and the test would prove nothing.
  ASSERT_TRUE(timer.holding());
  ::testing::internal::CaptureStdout();
  auto_clean::run(config, stop);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Automatic clean: another clean is running (pid " + std::to_string(timer.pid()) +
                     "); nothing was removed\n");
  EXPECT_TRUE(std::filesystem::exists(root / "idle/node_modules/dep/out.bin"));
  EXPECT_EQ(auto_clean::receipt(), std::nullopt);
  EXPECT_TRUE(auto_clean::snapshot_pending()) << "the list is fresh all the same";

  // Folder and config are unchanged, so the lock was all that held the first run back.
  timer.let_go();
  auto_clean::run(config, stop);
  EXPECT_FALSE(std::filesystem::exists(root / "idle/node_modules"));
  auto receipt = auto_clean::receipt();
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->names, (std::vector<std::string>{"idle"}));
}

}  // namespace
}  // namespace druvo::app
