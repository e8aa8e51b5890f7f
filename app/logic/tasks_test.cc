#include "app/logic/tasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <ostream>
#include <thread>

#include "app/logic/app_fixture.h"
#include "app/logic/protected_fixture.h"
#include "app/logic/tasks_clean.h"
#include "core/home.h"
#include "core/saturating.h"
#include "core/sizes.h"
#include "tests/support/clean_lock_holder.h"

namespace druvo::app {
namespace {

using druvo::testing::ScopedEnv;
using druvo::testing::write_bytes;
using druvo::testing::write_file;
using testing::AppFixture;

// The items a clean left in place, in job order, with their end state and the reason the done
// page and the standard output line give for each.
struct LeftItem {
  std::string name;
  ItemState state;
  std::string reason;
  friend bool operator==(const LeftItem&, const LeftItem&) = default;
  friend std::ostream& operator<<(std::ostream& os, const LeftItem& item) {
    return os << item.name << " (state " << int(item.state) << "): " << item.reason;
  }
};

std::vector<LeftItem> left_in_place(const std::optional<CleanProgress>& finished) {
  std::vector<LeftItem> out;
  if (!finished) return out;
  for (const CleanItem& item : finished->items)
    if (item.state != ItemState::Removed) out.push_back({item.name, item.state, item.reason});
  return out;
}

class TasksTest : public AppFixture {};

TEST_F(TasksTest, ThousandsOfSizeUpdatesCoalesceWithoutLoss) {
  constexpr std::size_t N = 8000;
  std::vector<TargetDir> targets(N);
  for (std::size_t i = 0; i < N; ++i) targets[i].path = "/t/" + std::to_string(i);
  with_state([&](AppState& s) { s.targets = targets; });

  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < 4; ++w)
    workers.emplace_back([w] {
      for (std::size_t i = w; i < N; i += 4) tasks::report_size(i, i + 1, Timestamp{static_cast<std::int64_t>(i), 0});
    });
  for (auto& t : workers) t.join();
  // Nobody drained the queue meanwhile: one hand-back carries all eight thousand updates.
  EXPECT_EQ(queue.posted(), 1u);
  queue.run_ready();
  EXPECT_EQ(rec.count("sizes_changed"), 1u);
  EXPECT_EQ(rec.arrived.at(0).size(), N);
  EXPECT_EQ(state([](AppState& s) { return s.settled.size(); }), N);
  EXPECT_EQ(state([](AppState& s) { return s.targets[4321].size; }), 4322u);
  EXPECT_EQ(state([](AppState& s) { return s.targets[4321].modified.secs; }), 4321);

  // Updates racing with the drain: every one lands, with few hand-backs.
  std::thread producer([] {
    for (std::size_t i = 0; i < N; ++i) tasks::report_size(i, 7, std::nullopt);
  });
  std::size_t handled = 0;
  while (handled < N) {
    ASSERT_TRUE(queue.run_one());
    handled = 0;
    for (const auto& batch : rec.arrived) handled += batch.size();
    handled -= N;
  }
  producer.join();
  queue.run_ready();
  EXPECT_LT(queue.posted(), N / 4);
  EXPECT_EQ(state([](AppState& s) {
              std::size_t sevens = 0;
              for (const auto& t : s.targets) sevens += t.size == 7;
              return sevens;
            }),
            N);
}

// The scan ends while the pointer rests on the rows: they keep their order (the row under the
// pointer is still the one it was) until the pointer moves; then largest first.
TEST_F(TasksTest, SizingEndsWithoutReorderingUnderAStillPointer) {
  RECLAIM_STARTED.store(true);  // no analysis thread: the order is what is looked at
  std::vector<TargetDir> targets = {make_target("small/target", 4096), make_target("big/target", 4 * 4096)};
  set_targets(targets);
  with_state([](AppState& s) {
    s.settled.clear();
    s.selected = {0};
  });
  auto paths = [this] {
    return state([](AppState& s) {
      std::vector<std::string> out;
      for (const TargetDir& t : s.targets) out.push_back(t.path.parent_path().filename().string());
      return out;
    });
  };
  rec.pointer = true;
  SCANNING.store(true);
  tasks::report_size(0, 4096, std::nullopt);
  tasks::report_size(1, 4 * 4096, std::nullopt);
  tasks::on_sizes_done();
  queue.run_ready();
  EXPECT_EQ(paths(), (std::vector<std::string>{"small", "big"}));
  EXPECT_TRUE(state([](AppState& s) { return s.order_pending; }));
  // A move while a clean runs changes nothing: the clean's items name targets by index.
  CLEANING.store(true);
  tasks::pointer_moved();
  EXPECT_EQ(paths(), (std::vector<std::string>{"small", "big"}));
  CLEANING.store(false);
  rec.clear_log();
  tasks::pointer_moved();
  EXPECT_EQ(paths(), (std::vector<std::string>{"big", "small"}));
  EXPECT_EQ(state([](AppState& s) { return s.selected; }), (IndexSet{1}));  // still the small one
  EXPECT_EQ(rec.count("refresh"), 1u);
  tasks::pointer_moved();  // owed once only
  EXPECT_EQ(rec.count("refresh"), 1u);

  // Without a pointer on the page the ordering is made at once.
  rec.pointer = false;
  set_targets(targets);
  with_state([](AppState& s) { s.settled.clear(); });
  SCANNING.store(true);
  tasks::report_size(0, 4096, std::nullopt);
  tasks::report_size(1, 4 * 4096, std::nullopt);
  tasks::on_sizes_done();
  EXPECT_EQ(paths(), (std::vector<std::string>{"big", "small"}));
  EXPECT_FALSE(state([](AppState& s) { return s.order_pending; }));
}

TEST_F(TasksTest, SizeTicksIgnoreIndicesBeyondTheList) {
  set_targets({make_target("a/target", 4096)});
  with_state([](AppState& s) { s.settled.clear(); });
  tasks::report_size(0, 123, std::nullopt);
  tasks::report_size(5, 9, std::nullopt);
  queue.run_ready();
  EXPECT_EQ(state([](AppState& s) { return s.targets.size(); }), 1u);
  EXPECT_EQ(state([](AppState& s) { return s.targets[0].size; }), 123u);
  EXPECT_EQ(rec.arrived.at(0), (std::vector<std::size_t>{0}));
  EXPECT_EQ(rec.count("status_refresh"), 1u);
}

TEST_F(TasksTest, ATargetFoundHoldingARepositoryIsNeverTickedNorCleaned) {
  set_targets({make_target("a/target", 4096), make_target("b/target", 8192)});
  with_state([](AppState& s) {
    s.settled.clear();
    s.selected = {0, 1};
  });
  SCANNING.store(true);
  tasks::report_size(0, 4096, std::nullopt, std::nullopt, /*holds_repository=*/true);
  tasks::report_size(1, 8192, std::nullopt);
  queue.run_ready();
  EXPECT_EQ(state([](AppState& s) { return s.selected; }), (IndexSet{1}));
  send(Command::HandleToggleItem, tags::TARGET_ROW + 0);
  queue.run_ready();
  EXPECT_EQ(state([](AppState& s) { return s.selected; }), (IndexSet{1})) << "it cannot be ticked again";
  // Even a selection that names it does not clean it.
  AppState copy = *with_state_ret<std::optional<AppState>>(std::nullopt, [](AppState& s) {
    s.selected = {0, 1};
    return std::optional<AppState>(s);
  });
  auto job = tasks_clean::gather_job(copy);
  ASSERT_EQ(job.jobs.size(), 1u);
  EXPECT_EQ(job.jobs[0].index, 1u);
  // When sizing ends it leaves the list.
  tasks::on_sizes_done();
  queue.run_ready();
  EXPECT_EQ(state([](AppState& s) { return s.targets.size(); }), 1u);
  EXPECT_EQ(state([](AppState& s) { return s.targets[0].path.parent_path().filename().string(); }), "b");
  EXPECT_TRUE(state([](AppState& s) { return s.held.empty(); }));
}

TEST_F(TasksTest, RescanIsRefusedWhileScanningOrCleaning) {
  CLEANING.store(true);
  tasks::start_scan();
  EXPECT_FALSE(SCANNING.load());
  CLEANING.store(false);
  {
    ScopedEnv bench("DRUVO_BENCH", "1");
    tasks::start_scan();
    EXPECT_FALSE(SCANNING.load());
  }
  tasks::start_scan();
  EXPECT_TRUE(SCANNING.load());
  EXPECT_TRUE(DISCOVERING.load());
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  EXPECT_FALSE(DISCOVERING.load());
}

TEST_F(TasksTest, ScanFromTheDonePageReturnsToTheScanPageAndDropsAutoCleanLeftovers) {
  with_state([](AppState& s) {
    s.page = Page::Done;
    s.done = DoneSummary{};
  });
  tasks::start_scan();
  EXPECT_EQ(state([](AppState& s) { return s.page; }), Page::Scan);
  EXPECT_TRUE(state([](AppState& s) { return s.done.has_value(); }));  // kept until acknowledged
  EXPECT_EQ(rec.count("refresh"), 1u);
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
}

TEST_F(TasksTest, SweepRunsOnlyWhileDiscoveryCanBeSeen) {
  rec.open = true;
  tasks::start_scan();
  platform::Timer* sweep = timer(TimerSlot::DiscoverySweep);
  ASSERT_NE(sweep, nullptr);
  EXPECT_DOUBLE_EQ(sweep->interval(), 1.0 / 36.0);
  sweep->fire();
  EXPECT_EQ(rec.count("advance_sweep"), 1u);
  rec.sweep_goes_on = false;
  sweep->fire();
  EXPECT_EQ(timer(TimerSlot::DiscoverySweep), nullptr);
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));

  rec.reduced_motion = true;
  tasks::start_scan();
  EXPECT_EQ(timer(TimerSlot::DiscoverySweep), nullptr);
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
}

TEST_F(TasksTest, ADiscoveryOfNothingStillEndsTheScanAndResetsTheScanState) {
  // Leftovers of an earlier scan that the new list must not inherit.
  with_state([](AppState& s) {
    s.targets = {TargetDir{}};
    s.settled = {0};
    s.selected = {0};
    s.expanded = {"rust"};
    s.reclaim = Reclaim{};
  });
  RECLAIM_STARTED.store(true);
  RECLAIM_LANDED.store(true);
  tasks::start_scan();
  tasks::start_scan();  // a scan is running: refused
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  queue.run_ready();
  // One discovery, one sizing: the scan-done and the sizes-done hand-backs, no size tick.
  EXPECT_EQ(queue.posted(), 2u);
  EXPECT_EQ(rec.count("sizes_changed"), 0u);
  EXPECT_EQ(rec.count("reset_scroll"), 1u);
  EXPECT_TRUE(state([](AppState& s) {
    return s.targets.empty() && s.settled.empty() && s.selected.empty() && s.expanded.empty() && !s.reclaim;
  }));
  EXPECT_FALSE(RECLAIM_STARTED.load());
  EXPECT_FALSE(RECLAIM_LANDED.load());
  EXPECT_FALSE(DISCOVERING.load());
}

TEST_F(TasksTest, LandedAnalysisPrintsTheDeviceFigureThenTheSum) {
  // Sizes in the state far above what the folders hold, so that the two figures differ.
  std::vector<TargetDir> targets = {make_target("a/target", 4096), make_target("b/target", 8192)};
  targets[0].size = 3 * 1024 * 1024;
  targets[1].size = 1024 * 1024;
  set_targets(targets);
  with_state([](AppState& s) { s.page = Page::Settings; });
  ::testing::internal::CaptureStdout();
  send(Command::HandleToggleItem, tags::TARGET_ROW + 0);
  ASSERT_TRUE(queue.run_until([] { return RECLAIM_LANDED.load(); }));
  std::string out = ::testing::internal::GetCapturedStdout();
  std::uint64_t after = state([](AppState& s) { return s.total_size(); });
  ASSERT_NE(after, 4u * 1024 * 1024);
  EXPECT_EQ(out, "Reclaimable " + human_size(after) + " on the device, " + human_size(4 * 1024 * 1024) + " summed\n");
  // Off the scan page the totals are neither patched nor rebuilt; the status item is redrawn.
  EXPECT_EQ(rec.count("totals_changed"), 0u);
  EXPECT_EQ(rec.count("status_refresh"), 1u);
}

// Removes with the core's removal, but asks the run to stop as soon as the first target starts.
void stop_at_first_start(const std::vector<TargetDir>& targets, const SecondLook& look,
                         const std::function<void(std::size_t)>& on_start,
                         const std::function<void(std::size_t, Removal)>& on_done,
                         const std::function<bool()>& should_stop) {
  remove_targets(
      targets, look,
      [&](std::size_t i) {
        STOP_AFTER.store(true);
        on_start(i);
      },
      on_done, should_stop);
}

TEST_F(TasksTest, StopDuringACleanOfTenLeavesTheUnstartedInPlace) {
  std::vector<tasks_clean::Job> jobs;
  for (std::size_t i = 0; i < 10; ++i)
    jobs.push_back({i, make_target("p" + std::to_string(i) + "/target", 4096), "p" + std::to_string(i)});
  DoneSummary summary = tasks_clean::run_clean(
      jobs, root.path(), std::nullopt, tasks_clean::initial_progress(jobs), 3, 99,
      tasks_clean::second_look_for(state([](AppState& s) { return s.config; })), stop_at_first_start);

  auto progress = tasks_clean::progress_copy();
  ASSERT_TRUE(progress);
  std::size_t started = 0, left = 0, failed = 0;
  for (const CleanItem& item : progress->items) {
    EXPECT_TRUE(is_final(item.state));
    if (item.state == ItemState::LeftInPlace) {
      ++left;
      EXPECT_TRUE(std::filesystem::exists(jobs[item.index].target.path / "blob"));
    } else {
      ++started;
      failed += item.state == ItemState::Partial || item.state == ItemState::Failed;
    }
  }
  // Each of at most four workers finishes the target it holds; nothing else starts.
  EXPECT_GE(started, 1u);
  EXPECT_LE(started, 4u);
  EXPECT_EQ(left, 10 - started);
  EXPECT_EQ(summary.failed, failed);
  EXPECT_EQ(summary.left_count, 3u);
  EXPECT_EQ(summary.left_bytes, 99u);
  EXPECT_GT(summary.capacity, 0u);
  queue.run_ready();
}

TEST_F(TasksTest, RunSettlesOutcomesIntoItemsGroupsAndLines) {
  tasks_clean::Run run(CleanProgress{{{"a", 0, 100, 0, ItemState::Waiting},
                                      {"b", 1, 50, 0, ItemState::Waiting},
                                      {"c", 2, 70, 0, ItemState::Waiting},
                                      {"d", 3, 0, 0, ItemState::Waiting},
                                      {"e", 4, 9, 0, ItemState::Waiting}},
                                     "", 0, 0, 5});
  TargetDir rust, node, empty;
  rust.size = 100;
  node.size = 50;
  node.kind = TargetKind::NodeModules;
  ::testing::internal::CaptureStdout();
  run.begin(0, "a");
  EXPECT_EQ(run.progress.current, "a");
  EXPECT_EQ(run.progress.items[0].state, ItemState::Removing);
  for (std::size_t i = 1; i < 4; ++i) run.begin(i, run.progress.items[i].name);
  EXPECT_EQ(run.progress.current, "d");
  run.settle(0, rust, "a", Removed{});
  run.settle(1, node, "b", Partial{"x", 20, 30});
  run.settle(2, rust, "c", Failed{"nope"});
  run.settle(3, empty, "d", Removed{});
  run.leave_unstarted();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(
      out,
      "Cleaned a (100B)\nPartly cleaned b (20B freed, the rest is still there): x\nCould not clean c: nope\n"
      "Cleaned d (0B)\n");
  EXPECT_EQ(run.progress.freed, 120u);
  EXPECT_EQ(run.progress.removed, 2u);
  EXPECT_EQ(run.failed(), 2u);
  EXPECT_EQ(run.progress.items[4].state, ItemState::LeftInPlace);
  // The empty target gave back nothing: no group entry for it. The partly removed one is still
  // there, so it is not counted as removed as well.
  EXPECT_EQ(run.groups, (std::vector<GroupSummary>{{1, 100, ArtifactGroup::Rust}}));
  EXPECT_EQ(run.progress.items[0].reason, "");
  EXPECT_EQ(run.progress.items[1].reason, "x");
  EXPECT_EQ(run.progress.items[2].reason, "nope");
}

TEST(ReasonWithin, TakesTheTargetsOwnPathOutOfTheMessage) {
  struct Case {
    std::string message, target, want;
  };
  const Case cases[] = {
      {"Operation not permitted (os error 1) at /p/target/debug/x", "/p/target",
       "Operation not permitted (os error 1) at debug/x"},
      {"Operation not permitted (os error 1) at /p/target/debug/x", "/p/target/",
       "Operation not permitted (os error 1) at debug/x"},
      // A sibling whose name begins the same is another folder: left as it is.
      {"denied at /p/target2/x", "/p/target", "denied at /p/target2/x"},
      {"the folder changed while it was being cleaned", "/p/target",
       "the folder changed while it was being cleaned"},
      {"a at /p/t/x, b at /p/t/y", "/p/t", "a at x, b at y"},
      {"", "/p/t", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tasks_clean::reason_within(c.message, c.target), c.want) << c.message;
}

TEST_F(TasksTest, GatherJobLeavesStaleIndicesOut) {
  set_targets({make_target("a/target", 4096), make_target("b/target", 8192), make_target("c/target", 100)});
  AppState copy = *with_state_ret<std::optional<AppState>>(std::nullopt, [](AppState& s) {
    s.selected = {1, 7};
    return std::optional<AppState>(s);
  });
  auto job = tasks_clean::gather_job(copy);
  ASSERT_EQ(job.jobs.size(), 1u);
  EXPECT_EQ(job.jobs[0].index, 1u);
  EXPECT_EQ(job.jobs[0].name, "b");
  EXPECT_EQ(job.left_count, 2u);
  EXPECT_EQ(job.left_bytes, 4196u);
  EXPECT_EQ(job.reference_path, root.path());
  EXPECT_EQ(job.config, state([](AppState& s) { return s.config; })) << "the guards look again with it";
}

// The summary's volume figures from the readings before and after the run: a rise needs both.
TEST_F(TasksTest, VolumeFiguresFollowTheReadingsThatSucceeded) {
  constexpr auto MAX = std::numeric_limits<std::uint64_t>::max();
  auto after = volume_of(root.path());
  ASSERT_TRUE(after && after->first > 0);
  struct Case {
    const char* what;
    tasks_clean::VolumeReading before;
    bool reference;   // whether the volume can be read after the run
    bool rise_known;  // whether `gained` is after minus before
  };
  const Case cases[] = {
      {"both readings", std::pair<std::uint64_t, std::uint64_t>{1, 77}, true, true},
      {"free space fell", std::pair<std::uint64_t, std::uint64_t>{MAX, 5}, true, true},
      {"no reading before", std::nullopt, true, false},
      {"no reading after", std::pair<std::uint64_t, std::uint64_t>{10, 20}, false, false},
      {"no reading at all", std::nullopt, false, false},
  };
  auto nothing_to_remove =
      [](const std::vector<TargetDir>&, const SecondLook&, const std::function<void(std::size_t)>&,
         const std::function<void(std::size_t, Removal)>&, const std::function<bool()>&) {};
  SecondLook look(GuardPlaces{{root.path()}, std::nullopt, {}, ::geteuid()});
  for (const Case& c : cases) {
    std::optional<std::filesystem::path> reference;
    if (c.reference) reference = root.path();
    DoneSummary s = tasks_clean::run_clean({}, reference, c.before, tasks_clean::initial_progress({}), 0, 0,
                                           look, nothing_to_remove);
    EXPECT_EQ(s.free_before, c.before ? c.before->first : 0) << c.what;
    if (c.reference)
      EXPECT_GT(s.free_after, 0u) << c.what;
    else
      EXPECT_EQ(s.free_after, s.free_before) << c.what;
    EXPECT_EQ(s.gained, c.rise_known ? sat_sub(s.free_after, s.free_before) : 0) << c.what;
    EXPECT_EQ(s.capacity, c.before ? c.before->second : c.reference ? after->second : 0) << c.what;
    queue.run_ready();
  }
}

TEST_F(TasksTest, CleanRunsHoldsShowsTheResultAndTheAcknowledgementRescans) {
  set_targets({make_target("a/target", 4096), make_target("b/target", 4096)});
  with_state([](AppState& s) { s.selected = {0}; });
  auto pressed = std::chrono::steady_clock::now();
  platform::send("handleCleanSelected:", {tags::CLEAN_BUTTON, std::nullopt});
  EXPECT_TRUE(CLEANING.load());
  EXPECT_EQ(state([](AppState& s) { return s.page; }), Page::Clean);
  EXPECT_EQ(state([](AppState& s) { return s.clean->items.size(); }), 1u);
  tasks::start_scan();  // no scan while a clean runs
  EXPECT_FALSE(SCANNING.load());
  platform::send("handleCleanSelected:", {});  // nor a second clean
  rec.clear_log();
  ASSERT_TRUE(queue.run_until([] { return !CLEANING.load(); }));
  double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
  // The tray's total is brought up to date as the clean ends, without waiting for the result.
  EXPECT_GE(rec.count("status_refresh"), 1u);

  // Held until two seconds after the start, unless asked for.
  platform::Timer* hold = timer(TimerSlot::Hold);
  ASSERT_NE(hold, nullptr);
  EXPECT_FALSE(hold->repeats());
  EXPECT_LE(hold->interval(), 2.0);
  EXPECT_GE(hold->interval(), 2.0 - since);
  EXPECT_EQ(state([](AppState& s) { return s.page; }), Page::Clean);
  EXPECT_TRUE(is_final(state([](AppState& s) { return s.clean->items[0].state; })));

  platform::send("handleShowResult:", {});
  EXPECT_EQ(timer(TimerSlot::Hold), nullptr);
  EXPECT_EQ(state([](AppState& s) { return s.page; }), Page::Done);
  EXPECT_TRUE(state([](AppState& s) { return s.done.has_value() && s.finished.has_value() && !s.clean; }));
  EXPECT_EQ(state([](AppState& s) { return s.done->left_count; }), 1u);

  platform::send("handleDoneAck:", {});
  EXPECT_TRUE(SCANNING.load());
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
}

TEST_F(TasksTest, ReducedMotionShowsTheResultAtOnce) {
  rec.reduced_motion = true;
  set_targets({make_target("a/target", 4096)});
  with_state([](AppState& s) { s.selected = {0}; });
  tasks::spawn_clean_selected();
  ASSERT_TRUE(queue.run_until([] { return !CLEANING.load(); }));
  EXPECT_EQ(timer(TimerSlot::Hold), nullptr);
  EXPECT_EQ(state([](AppState& s) { return s.page; }), Page::Done);
}

TEST_F(TasksTest, NothingTickedMeansNoClean) {
  set_targets({make_target("a/target", 4096)});
  with_state([](AppState& s) { s.selected = {4}; });  // stale only
  tasks::spawn_clean_selected();
  EXPECT_FALSE(CLEANING.load());
  EXPECT_EQ(state([](AppState& s) { return s.page; }), Page::Scan);
}

// The whole cycle against the real core over a temporary home: start-up scan, sizes ticking,
// the first tick starting the analysis, a clean with live progress, hold, result, acknowledgement
// and the next scan.
TEST_F(TasksTest, WholeCycleOverRealArtifactFolders) {
  write_file(root / "alpha/package.json", "{}");
  write_bytes(root / "alpha/node_modules/big/blob.bin", 256 * 1024);
  write_file(root / "web/package.json", "{}");
  write_bytes(root / "web/node_modules/left-pad/index.js", 64 * 1024);
  rec.open = true;

  tasks::start_scan();
  ASSERT_TRUE(queue.run_until([] { return !DISCOVERING.load(); }));
  auto found = state([](AppState& s) { return s.targets; });
  auto ours = [&](const std::vector<TargetDir>& list) {
    std::vector<std::filesystem::path> paths;
    for (const auto& t : list)
      if (t.path.native().starts_with(root.path().native())) paths.push_back(t.path);
    return paths;
  };
  ASSERT_EQ(ours(found).size(), 2u);
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  EXPECT_GE(rec.count("sizes_changed"), 1u);
  auto sized = state([](AppState& s) { return s.targets; });
  ASSERT_EQ(ours(sized).size(), 2u) << "both targets are still listed once measured";
  EXPECT_EQ(state([](AppState& s) { return s.settled.size() == s.targets.size(); }), true);

  // Tick our two targets: the first tick starts the analysis once.
  std::vector<std::size_t> mine;
  for (std::size_t i = 0; i < sized.size(); ++i)
    if (sized[i].path.native().starts_with(root.path().native())) mine.push_back(i);
  for (std::size_t i : mine) send(Command::HandleToggleItem, static_cast<int>(tags::TARGET_ROW + i));
  ASSERT_TRUE(queue.run_until([] { return RECLAIM_LANDED.load(); }));

  send(Command::HandleCleanSelected);
  ASSERT_TRUE(queue.run_until([] { return !CLEANING.load(); }));
  EXPECT_GE(rec.count("progress_changed"), 2u);
  if (platform::Timer* hold = timer(TimerSlot::Hold)) hold->fire();
  EXPECT_EQ(state([](AppState& s) { return s.page; }), Page::Done);
  auto done = state([](AppState& s) { return s.done; });
  ASSERT_TRUE(done);
  EXPECT_EQ(done->failed, 0u);
  EXPECT_FALSE(std::filesystem::exists(root / "alpha/node_modules"));
  EXPECT_FALSE(std::filesystem::exists(root / "web/node_modules"));
  EXPECT_TRUE(std::filesystem::exists(root / "alpha/package.json"));

  send(Command::HandleDoneAck);
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  EXPECT_TRUE(ours(state([](AppState& s) { return s.targets; })).empty());
}

// The guards hold for the application's clean too: what they keep is never listed, so ticking
// everything the scan shows and cleaning leaves it whole.
TEST_F(TasksTest, ACleanOfEverythingShownLeavesProtectedFoldersWhole) {
  ASSERT_TRUE(testing::make_protected_projects(root.path()));
  tasks::start_scan();
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  auto shown = state([](AppState& s) { return s.targets; });
  std::vector<std::filesystem::path> ours;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (!shown[i].path.native().starts_with(root.path().native())) continue;
    ours.push_back(shown[i].path);
    send(Command::HandleToggleItem, static_cast<int>(tags::TARGET_ROW + i));
  }
  EXPECT_EQ(ours, (std::vector<std::filesystem::path>{root / "free/node_modules"}));
  send(Command::HandleCleanSelected);
  ASSERT_TRUE(queue.run_until([] { return !CLEANING.load(); }));
  testing::expect_protected_projects_whole(root.path());
}

// What changes after the scan counts when the clean gets to it: a target marked since, and one
// the settings excluded since, are not removed; each is named with its reason on the done page's
// still-there line and on its standard output line, and gives back nothing.
TEST_F(TasksTest, ACleanRefusesTargetsMarkedOrExcludedAfterTheScan) {
  set_targets({make_target("marked/target", 4096), make_target("free/target", 8192),
               make_target("skipped/target", 2048)});
  with_state([](AppState& s) { s.selected = {0, 1, 2}; });
  write_file(root / "marked/.druvokeep");
  with_state([&](AppState& s) { s.config.exclude_dirs = {(root / "skipped").native()}; });
  ::testing::internal::CaptureStdout();
  tasks::spawn_clean_selected();
  ASSERT_TRUE(queue.run_until([] { return !CLEANING.load(); }));
  tasks::show_result_now();
  std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_NE(out.find("Could not clean marked: marked with .druvokeep; nothing was removed\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Could not clean skipped: excluded by exclude_dirs; nothing was removed\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Cleaned free (8.0K)\n"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(root / "marked/target/blob"));
  EXPECT_TRUE(std::filesystem::exists(root / "skipped/target/blob"));
  EXPECT_FALSE(std::filesystem::exists(root / "free/target"));

  auto done = state([](AppState& s) { return s.done; });
  auto finished = state([](AppState& s) { return s.finished; });
  ASSERT_TRUE(done && finished);
  EXPECT_EQ(done->failed, 2u);
  EXPECT_EQ(done->groups, (std::vector<GroupSummary>{{1, 8192, ArtifactGroup::Rust}}));
  EXPECT_EQ(finished->freed, 8192u);
  EXPECT_EQ(left_in_place(finished),
            (std::vector<LeftItem>{{"marked", ItemState::Failed, "marked with .druvokeep; nothing was removed"},
                                   {"skipped", ItemState::Failed, "excluded by exclude_dirs; nothing was removed"}}));
}

TEST_F(TasksTest, ATargetTickedBeforeItsSizingSettledIsLookedIntoForARepositoryFirst) {
  // Both hold a clone; only the second was still being measured when the clean started, so only
  // its walk is still to come. The first was walked and offered: its repository appeared since,
  // which no look at a folder's outside can tell; it goes, as the scan offered it.
  set_targets({make_target("walked/.venv", 4096), make_target("unwalked/.venv", 8192), make_target("plain/.venv", 2048)});
  for (const char* p : {"walked", "unwalked"}) write_file(root / p / ".venv/src/lib/.git/HEAD", "ref: refs/heads/main\n");
  with_state([](AppState& s) {
    s.selected = {0, 1, 2};
    s.settled = {0};
  });
  ::testing::internal::CaptureStdout();
  tasks::spawn_clean_selected();
  ASSERT_TRUE(queue.run_until([] { return !CLEANING.load(); }));
  tasks::show_result_now();
  std::string out = ::testing::internal::GetCapturedStdout();

  // The path inside the target, as every reason on a line naming the target says it.
  EXPECT_NE(out.find("Could not clean unwalked: holds a git repository at src/lib; nothing was removed\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(std::filesystem::exists(root / "unwalked/.venv/src/lib/.git/HEAD"));
  EXPECT_TRUE(std::filesystem::exists(root / "unwalked/.venv/blob"));
  EXPECT_FALSE(std::filesystem::exists(root / "walked/.venv"));
  EXPECT_FALSE(std::filesystem::exists(root / "plain/.venv"));
  auto done = state([](AppState& s) { return s.done; });
  ASSERT_TRUE(done);
  EXPECT_EQ(done->failed, 1u);
}

// A clean by hand while another clean (`druvo clean-old` from the timer, say) holds the removal
// lock: every ticked target is named with the reason on its line and on the done page, and none
// is removed.
TEST_F(TasksTest, ACleanWhileAnotherHoldsTheLockRemovesNothingAndNamesEachTarget) {
  set_targets({make_target("one/target", 4096), make_target("two/target", 8192)});
  with_state([](AppState& s) { s.selected = {0, 1}; });
  auto home = home_dir();
  ASSERT_TRUE(home);
  druvo::testing::CleanLockHolder other(*home / ".config/druvo/clean.lock");
  ASSERT_TRUE(other.holding());
  ::testing::internal::CaptureStdout();
  tasks::spawn_clean_selected();
  ASSERT_TRUE(queue.run_until([] { return !CLEANING.load(); }));
  tasks::show_result_now();
  std::string out = ::testing::internal::GetCapturedStdout();

  std::string reason =
      "another clean is running (pid " + std::to_string(other.pid()) + "); nothing was removed";
  for (const char* name : {"one", "two"}) {
    EXPECT_NE(out.find(std::string("Could not clean ") + name + ": " + reason + "\n"), std::string::npos)
        << out;
    EXPECT_TRUE(std::filesystem::exists(root / name / "target/blob")) << name;
  }
  auto done = state([](AppState& s) { return s.done; });
  auto finished = state([](AppState& s) { return s.finished; });
  ASSERT_TRUE(done && finished);
  EXPECT_EQ(done->failed, 2u);
  EXPECT_EQ(finished->freed, 0u);
  EXPECT_EQ(left_in_place(finished),
            (std::vector<LeftItem>{{"one", ItemState::Failed, reason}, {"two", ItemState::Failed, reason}}));
}

}  // namespace
}  // namespace druvo::app
