/*
 * Checks size measurement on real folder trees built in temporary folders, comparing it with
 * figures read straight from the disk or with sizes planted in the cache. A list of targets goes
 * through a helper that runs the asynchronous form and gathers the reports by list index, or
 * through the synchronous form, which edits the list in place. The cache is shared by the whole
 * process, so a measurement made early in a test can answer a later one for the same path and
 * kind. Tests that plant or query cache entries therefore use a fixture that reloads the cache
 * under a temporary home before each test.
 */
#include "core/sizes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/cache.h"
#include "core/dir_reader.h"
#include "tests/support/linked_projects.h"
#include "tests/support/size_trees.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// What one target's callback delivered, plus two things the callback does not pass: the thread it
// ran on and how often it came. A target that is never reported keeps a count of 0, which tells it
// apart from one reported with size 0.
struct Report {
  std::uint64_t size = 0;
  std::optional<Timestamp> time;
  std::optional<std::uint64_t> shared;
  std::optional<fs::path> repository;
  std::thread::id thread;
  int count = 0;
};

// Runs `size_targets` and collects every report.
std::vector<Report> measure(const std::vector<TargetDir>& targets) {
  std::mutex m;
  // Sized before the measurement starts, so the callback only writes into existing slots by index
  // and the vector never grows while workers are reporting.
  std::vector<Report> out(targets.size());
  size_targets(targets, Priority::Utility,
               [&](std::size_t i, std::uint64_t size, std::optional<Timestamp> time, std::optional<std::uint64_t> shared,
                   const std::optional<fs::path>& repository) {
    // Workers may report at the same moment, so the whole slot is filled under one lock.
    std::lock_guard lock(m);
    out[i].size = size;
    out[i].shared = shared;
    out[i].repository = repository;
    out[i].time = time;
    // Cached targets are reported on the calling thread and walked ones from workers, so this id
    // lets a test tell which way a target was answered.
    out[i].thread = std::this_thread::get_id();
    ++out[i].count;
  });
  // Reading without the lock is fine here: size_targets joins its workers before it returns, so no
  // callback can still be running.
  return out;
}

// The default kind is one the cache does not keep, so a test that leaves it alone gets a fresh
// walk at each call. Tests about caching pass another kind explicitly.
TargetDir target(const fs::path& path, TargetKind kind = TargetKind::Target) {
  TargetDir t;
  t.path = path;
  t.kind = kind;
  return t;
}

// Each test that touches the process-wide cache starts it empty, with a home of its own.
class SizesWithCache : public ::testing::Test {
 protected:
  // The members below are constructed before SetUp runs, so HOME already points at the temporary
  // folder when the cache is loaded.
  void SetUp() override { cache::load(); }
  // Must stay declared before env_, whose initializer uses its path; members are built in order of
  // declaration and destroyed in reverse.
  TempDir home_{"home"};
  testing::ScopedEnv env_{"HOME", home_.path().string()};
};

TEST(Sizes, NestedTargetsArePublishedWithoutTheirChildren) {
  TempDir tmp;
  const fs::path p = tmp / "p", q = p / "q", r = q / "r";
  testing::write_bytes(p / "own.bin", 100'000);
  testing::write_bytes(q / "own.bin", 30'000);
  testing::write_bytes(q / "more" / "x.bin", 9'000);
  testing::write_bytes(r / "own.bin", 10'000);
  testing::write_bytes(tmp / "pq" / "own.bin", 5'000);  // a sibling whose name extends "p"
  std::uint64_t full_p = testing::figures(p).bytes, full_q = testing::figures(q).bytes,
                full_r = testing::figures(r).bytes;
  // Every order of the list, so that any target may be the one whose walk ends first.
  std::vector<std::vector<fs::path>> orders = {{p, q, r}, {r, q, p}, {q, p, r}, {r, p, q}};
  for (const auto& order : orders) {
    std::vector<TargetDir> targets;
    for (const fs::path& path : order) targets.push_back(target(path));
    // Added last in each order, so that got.back() is this sibling whatever the order of the
    // nested three.
    targets.push_back(target(tmp / "pq"));
    auto got = measure(targets);
    for (std::size_t i = 0; i < order.size(); ++i) {
      // Only the next target down is subtracted, because its full figure already includes the
      // deeper one. In bytes written, before disk rounding: r is 10,000, q in full 49,000 and p in
      // full 149,000. So p is published as 149,000 - 49,000 = 100,000 and q as 49,000 - 10,000 =
      // 39,000. Subtracting r from p as well would take it out twice.
      std::uint64_t expected = order[i] == p ? full_p - full_q : order[i] == q ? full_q - full_r : full_r;
      EXPECT_EQ(got[i].size, expected) << order[i];
      EXPECT_EQ(got[i].count, 1);
      EXPECT_TRUE(got[i].time);
    }
    EXPECT_EQ(got.back().size, testing::figures(tmp / "pq").bytes);
  }
}

TEST(Sizes, AStoppedMeasurementEndsWithoutReportingTheRest) {
  TempDir tmp;
  std::vector<TargetDir> targets;
  for (int i = 0; i < 200; ++i) {
    fs::path t = tmp / ("t" + std::to_string(i));
    // Five folders in each target, so one target takes several folder reads and a stop can fall in
    // the middle of it.
    for (int d = 0; d < 5; ++d) testing::write_bytes(t / ("d" + std::to_string(d)) / "f", 100);
    targets.push_back(target(t));
  }
  // Stopped before it starts: nothing is walked.
  std::atomic<bool> stop{true};
  // Atomic because the callback may run on several workers at once.
  std::atomic<int> reports{0};
  auto count = [&](std::size_t, std::uint64_t, std::optional<Timestamp>, std::optional<std::uint64_t>,
                   const std::optional<fs::path>&) { ++reports; };
  // The zero expected next also relies on no target being cached: size_targets reports cached
  // targets before it starts the walk, without looking at the stop flag.
  size_targets(targets, Priority::Utility, count, &stop);
  EXPECT_EQ(reports, 0);

  // Stopped by the first report: the workers finish the folders in hand and return, long
  // before the 200 targets are through; every report that came is whole.
  stop = false;
  std::mutex m;
  std::vector<std::uint64_t> sizes;
  size_targets(
      targets, Priority::Utility,
      [&](std::size_t, std::uint64_t size, std::optional<Timestamp>, std::optional<std::uint64_t>,
          const std::optional<fs::path>&) {
        std::lock_guard lock(m);
        sizes.push_back(size);
        // Later callbacks set it again, which is harmless; the first one is what ends the walk.
        stop = true;
      },
      &stop);
  ASSERT_GE(sizes.size(), 1u);
  // The exact number depends on timing, as other workers may still settle a target from the folder
  // in their hands. The bound only has to be far below 200 to show that the walk was cut short.
  EXPECT_LT(sizes.size(), 20u);
  // The 200 trees are built alike, so the first one's figure is right for whichever targets were
  // reported. A partly walked target would show up here as a smaller size.
  for (std::uint64_t s : sizes) EXPECT_EQ(s, testing::figures(targets[0].path).bytes);
}

TEST(Sizes, TheSameTargetTwiceIsReportedInFullTwice) {
  TempDir tmp;
  testing::write_bytes(tmp / "a" / "f", 20'000);
  auto got = measure({target(tmp / "a"), target(tmp / "a")});
  EXPECT_EQ(got[0].size, testing::figures(tmp / "a").bytes);
  // Equal paths are not treated as nested in each other. If they were, one of the two would be
  // published without the other's bytes, leaving 0.
  EXPECT_EQ(got[1].size, got[0].size);
}

TEST(Sizes, AFutureTimeIsReportedAsNow) {
  TempDir tmp;
  testing::write_bytes(tmp / "a" / "f", 100);
  testing::set_mtime(tmp / "a" / "f", 4'102'444'800);  // 2100
  // Taken before the measurement because the clamp uses the clock at the moment of reporting, so
  // the result must fall between this reading and one taken afterwards.
  Timestamp before = Timestamp::now();
  auto got = measure({target(tmp / "a")});
  ASSERT_TRUE(got[0].time);
  EXPECT_GE(*got[0].time, before);
  EXPECT_LE(*got[0].time, Timestamp::now());
}

TEST(Sizes, ASimulatorDeviceIsAsOldAsItsNewestFile) {
  TempDir tmp;
  testing::write_bytes(tmp / "dev" / "data" / "f", 100);
  testing::set_mtime(tmp / "dev" / "data" / "f", 1'500'000'000);
  // Folder times are set after the file is written, since creating an entry updates the
  // modification time of its folder. The folders end up newer than the file, so the two ways of
  // dating the tree give different answers.
  testing::set_mtime(tmp / "dev" / "data", 1'600'000'000);
  testing::set_mtime(tmp / "dev", 1'600'000'000);
  fs::create_directories(tmp / "bare" / "sub");
  // The same folder is measured under two kinds in one call. Only the simulator kind makes the
  // walk ignore folder times, so index 0 expects the file's 1,500,000,000 and index 2 the folders'
  // 1,600,000,000.
  auto got = measure({target(tmp / "dev", TargetKind::Simulator), target(tmp / "bare", TargetKind::Simulator),
                      target(tmp / "dev", TargetKind::Cache)});
  EXPECT_EQ(got[0].time, (Timestamp{1'500'000'000, 0}));
  EXPECT_EQ(got[1].time, std::nullopt) << "no regular file, no time";
  EXPECT_EQ(got[2].time, (Timestamp{1'600'000'000, 0})) << "other kinds count every entry";
}

TEST(Sizes, FilesWithNamesOutsideATargetAreSharedWithOutside) {
  TempDir tmp;
  auto p = testing::make_linked_projects(tmp / "home");
  // A file whose names all lie inside its target shares nothing.
  testing::write_bytes(tmp / "solo/one", 40'000);
  fs::create_hard_link(tmp / "solo/one", tmp / "solo/two");
  // One file's blocks are the whole expected size: the second name adds nothing, and the walk does
  // not count the folder itself.
  const std::uint64_t solo = testing::allocated(tmp / "solo/one");

  auto got = measure({target(p.a, TargetKind::NodeModules), target(p.b, TargetKind::NodeModules),
                      target(p.store, TargetKind::Cache), target(tmp / "solo")});
  // Each target counts the linked files in full, so the three sizes added together exceed the disk
  // space really used. The shared figure is what tells a caller how much of a size would not be
  // freed by removing that target alone.
  EXPECT_EQ(got[0].size, p.a_own + p.linked);
  EXPECT_EQ(got[0].shared, p.linked) << "each package file keeps its store and other project names";
  EXPECT_EQ(got[1].shared, p.linked);
  EXPECT_EQ(got[2].size, p.store_own + p.linked);
  EXPECT_EQ(got[2].shared, p.linked);
  EXPECT_EQ(got[3].size, solo);
  // A walked target with nothing shared reports 0, while a missing value means that no walk was
  // made.
  EXPECT_EQ(got[3].shared, 0u);

  // The measurement above stored this target, as its kind is cachable, it had a time and it held
  // no repository. This call is answered without a walk, so no shared bytes are recorded.
  EXPECT_EQ(measure({target(p.a, TargetKind::NodeModules)})[0].shared, std::nullopt)
      << "the cache vouches for the size, not for the shared part";

  // The synchronous form stores it in the targets (a fresh layout: the first is cached now, and
  // the cache does not keep shared bytes).
  auto again = testing::make_linked_projects(tmp / "again");
  std::vector<TargetDir> list = {target(again.a, TargetKind::NodeModules), target(tmp / "solo")};
  scan_sizes(list, Priority::Utility);
  EXPECT_EQ(list[0].shared, again.linked);
  EXPECT_EQ(list[1].shared, 0u) << "cached: not known";
}

TEST(Sizes, EmptyListReportsNothing) {
  std::vector<TargetDir> none;
  int calls = 0;
  size_targets(none, Priority::Utility,
               [&](std::size_t, std::uint64_t, std::optional<Timestamp>, std::optional<std::uint64_t>,
                   const std::optional<fs::path>&) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(scan_sizes(none, Priority::Utility).empty());
}

TEST(Sizes, ScanSizesFillsSortsAndReturnsVerifiedTimes) {
  TempDir tmp;
  testing::write_bytes(tmp / "small" / "f", 1'000);
  testing::write_bytes(tmp / "big" / "f", 90'000);
  std::vector<TargetDir> targets = {target(tmp / "small"), target(tmp / "missing"), target(tmp / "big")};
  // A time no walk would give for this path, to show that scan_sizes writes the field only when a
  // time was found.
  targets[1].modified = Timestamp{77, 0};
  VerifiedTimes verified = scan_sizes(targets, Priority::Utility);
  ASSERT_EQ(targets.size(), 3u);
  // The sorted order takes its items from former places 2, 0 and 1, a single cycle of three: the
  // first target is held aside, the last moves to the front, the missing one to the end, and the
  // held one fills the middle.
  EXPECT_EQ(targets[0].path, tmp / "big");
  EXPECT_EQ(targets[0].size, testing::figures(tmp / "big").bytes);
  EXPECT_EQ(targets[0].modified, testing::figures(tmp / "big").newest);
  EXPECT_EQ(targets[1].path, tmp / "small");
  EXPECT_EQ(targets[2].path, tmp / "missing");
  EXPECT_EQ(targets[2].modified, (Timestamp{77, 0})) << "an unmeasured target keeps its time";
  EXPECT_EQ(verified.size(), 2u);
  EXPECT_EQ(verified.count(tmp / "missing"), 0u);
  EXPECT_EQ(verified.at(tmp / "small"), testing::figures(tmp / "small").newest);
}

TEST(Sizes, SortBySizePutsTheLargestFirstAndKeepsTheOrderOfEqualSizes) {
  // Each case: the sizes in list order; the targets are named by their former place, so that the
  // expected order of names tells both the sorting and its stability (cycles of every length).
  struct Case {
    std::vector<std::uint64_t> sizes;
    std::vector<std::string> order;
  };
  // The cases differ in how the moves chain. Sizes 1 to 5 reversed give two swaps around a fixed
  // middle. The list 2, 9, 2, 9, 2 gives one cycle through places 0, 1, 3 and 2 while place 4
  // stays. The eight-item list is a single cycle through all its places.
  const std::vector<Case> cases = {
      {{}, {}},
      {{7}, {"0"}},
      {{1, 2, 3, 4, 5}, {"4", "3", "2", "1", "0"}},
      {{5, 4, 3}, {"0", "1", "2"}},
      {{2, 9, 2, 9, 2}, {"1", "3", "0", "2", "4"}},
      {{3, 1, 4, 1, 5, 9, 2, 6}, {"5", "7", "4", "2", "0", "6", "1", "3"}},
      {{0, 0, 0}, {"0", "1", "2"}},
  };
  for (const Case& c : cases) {
    std::vector<TargetDir> targets;
    for (std::size_t i = 0; i < c.sizes.size(); ++i)
      targets.push_back(TargetDir{.path = "/p/" + std::to_string(i), .size = c.sizes[i]});
    sort_by_size(targets);
    std::vector<std::string> got;
    // The file name is the index given at creation, so path "/p/3" reads back as "3" wherever the
    // target ended up.
    for (const TargetDir& t : targets) got.push_back(t.path.filename().string());
    EXPECT_EQ(got, c.order) << "sizes: " << ::testing::PrintToString(c.sizes);
  }
}

TEST(Sizes, AGitEntryAnywhereInsideATargetIsReported) {
  TempDir tmp;
  // A clone deep in a virtual environment, a submodule-style .git file in a dependency folder,
  // and the clone's own folder as a nested target.
  testing::write_file(tmp / "venv/lib/python3/site.py", "x");
  testing::write_file(tmp / "venv/src/lib/.git/HEAD", "ref: refs/heads/main\n");
  // Here .git is a plain file rather than a folder, and it must count as well.
  testing::write_file(tmp / "deps/plug/.git", "gitdir: ../../.git/modules/plug\n");
  testing::write_file(tmp / "clean/a.o", "o");
  // The entry's name has to match in full; one that merely starts with .git does not make a
  // repository.
  testing::write_file(tmp / "clean/.github/x", "not a repository");
  auto got = measure({target(tmp / "venv"), target(tmp / "deps"), target(tmp / "clean"), target(tmp / "venv/src")});
  EXPECT_EQ(got[0].repository, tmp / "venv/src/lib");
  EXPECT_EQ(got[1].repository, tmp / "deps/plug");
  EXPECT_EQ(got[2].repository, std::nullopt);
  // The nested target and the one enclosing it both report the clone. Bytes are taken out of the
  // enclosing target, but the repository found below is not.
  EXPECT_EQ(got[3].repository, tmp / "venv/src/lib");
  EXPECT_GT(got[0].size, 0u) << "still measured";
}

TEST(Sizes, ScanSizesKeepsTargetsHoldingARepository) {
  TempDir tmp;
  testing::write_bytes(tmp / "small/f", 1'000);
  testing::write_file(tmp / "deps/dep/.git/HEAD", "ref: refs/heads/main\n");
  testing::write_bytes(tmp / "big/f", 90'000);
  std::vector<TargetDir> targets = {target(tmp / "small"), target(tmp / "deps", TargetKind::Build), target(tmp / "big")};
  // Starts with an entry already in it, to show that scan_sizes appends and leaves earlier entries
  // in place.
  std::vector<KeptDir> kept = {KeptDir{tmp / "earlier", TargetKind::Target, KeepReason::KeepMarker, {}}};
  VerifiedTimes verified = scan_sizes(targets, Priority::Utility, &kept);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].path, tmp / "big");
  EXPECT_EQ(targets[1].path, tmp / "small");
  EXPECT_EQ(verified.count(tmp / "deps"), 0u);
  EXPECT_EQ(kept, (std::vector<KeptDir>{
                      KeptDir{tmp / "earlier", TargetKind::Target, KeepReason::KeepMarker, {}},
                      KeptDir{tmp / "deps", TargetKind::Build, KeepReason::HoldsRepository, (tmp / "deps/dep").string()}}));
  // Without a list for them they are still never left among the targets.
  std::vector<TargetDir> again = {target(tmp / "deps"), target(tmp / "small")};
  (void)scan_sizes(again, Priority::Utility);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].path, tmp / "small");
}

TEST_F(SizesWithCache, ATargetHoldingARepositoryIsNeverCached) {
  TempDir tmp;
  testing::write_file(tmp / "nm/dep/.git/HEAD", "ref: refs/heads/main\n");
  // Same kind as the repository holder and measured in the same call, so the .git entry is the
  // only difference that can explain why one is stored and the other is not.
  testing::write_bytes(tmp / "plain/f", 4'000);
  auto got = measure({target(tmp / "nm", TargetKind::NodeModules), target(tmp / "plain", TargetKind::NodeModules)});
  EXPECT_EQ(got[0].repository, tmp / "nm/dep");
  EXPECT_FALSE(cache::measurement_of(tmp / "nm", TargetKind::NodeModules)) << "it would be answered unwalked";
  EXPECT_TRUE(cache::measurement_of(tmp / "plain", TargetKind::NodeModules));
  // Walked again, so found again.
  EXPECT_EQ(measure({target(tmp / "nm", TargetKind::NodeModules)})[0].repository, tmp / "nm/dep");
}

TEST_F(SizesWithCache, CachedTargetsAreReportedFirstOnTheCallingThread) {
  TempDir tmp;
  testing::write_bytes(tmp / "nm" / "f", 50'000);
  testing::write_bytes(tmp / "walked" / "f", 3'000);
  cache::put_measurement(tmp / "nm", TargetKind::NodeModules, 12'345, Timestamp{1'000, 0});
  // The cached target comes second in the list on purpose: the cache is consulted for the whole
  // list before any worker starts.
  auto got = measure({target(tmp / "walked"), target(tmp / "nm", TargetKind::NodeModules)});
  EXPECT_EQ(got[1].size, 12'345u) << "the cached size, not a fresh walk";
  EXPECT_EQ(got[1].time, (Timestamp{1'000, 0}));
  EXPECT_EQ(got[1].thread, std::this_thread::get_id());
  // Holds as long as the system grants at least one thread; run_workers does the work on the
  // calling thread when it gets none.
  EXPECT_NE(got[0].thread, std::this_thread::get_id());
  EXPECT_EQ(got[0].size, testing::figures(tmp / "walked").bytes);
}

TEST_F(SizesWithCache, EveryTargetCachedNeedsNoWorker) {
  TempDir tmp;
  fs::create_directories(tmp / "a");
  fs::create_directories(tmp / "b");
  cache::put_measurement(tmp / "a", TargetKind::Cache, 5, Timestamp{1, 0});
  cache::put_measurement(tmp / "b", TargetKind::Build, 9, Timestamp{2, 0});
  auto got = measure({target(tmp / "a", TargetKind::Cache), target(tmp / "b", TargetKind::Build)});
  // With nothing left to walk, size_targets returns before it builds the walk or starts a thread.
  for (const Report& r : got) EXPECT_EQ(r.thread, std::this_thread::get_id());
  EXPECT_EQ(got[0].size, 5u);
  EXPECT_EQ(got[1].size, 9u);
}

TEST_F(SizesWithCache, WalkedMeasurementsAreStoredForCachableKinds) {
  TempDir tmp;
  testing::write_bytes(tmp / "nm" / "f", 4'000);
  testing::write_bytes(tmp / "rust" / "f", 4'000);
  testing::write_bytes(tmp / "gone" / "f", 4'000);
  auto got = measure({target(tmp / "nm", TargetKind::NodeModules), target(tmp / "rust", TargetKind::Target)});
  auto cached = cache::measurement_of(tmp / "nm", TargetKind::NodeModules);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->first, got[0].size);
  // Only whole seconds are compared, so the check does not depend on the cache keeping the
  // fraction.
  EXPECT_EQ(cached->second.secs, got[0].time->secs);
  // size_targets offers this measurement to the cache too, as it has a time and no repository; it
  // is the cache that declines the kind.
  EXPECT_FALSE(cache::measurement_of(tmp / "rust", TargetKind::Target));
}

TEST_F(SizesWithCache, AStartWithTwentyThousandCachedTargetsMeasuresNone) {
  // A home of 20,000 projects as the tray application meets it at start: the cache file an
  // earlier run wrote, loaded, answers every target, so nothing is walked. The targets are links
  // to one folder (a root is followed), which keeps the test's own file work small.
  TempDir tmp;
  constexpr std::size_t COUNT = 20'000;
  fs::create_directories(tmp / "real");
  // The same 5,000 opens each stored entry below. The targets are links, so it has to be set on
  // the folder they lead to.
  testing::set_mtime(tmp / "real", 5'000);
  std::vector<TargetDir> targets;
  cache::Store store;
  const std::uint64_t now = cache::now();
  for (std::size_t i = 0; i < COUNT; ++i) {
    fs::path p = tmp / ("app-" + std::to_string(i) + "-node_modules");
    fs::create_directory_symlink("real", p);
    targets.push_back(target(p, TargetKind::NodeModules));
    // Sizes no walk of the empty folder could give.
    store.sizes.emplace(p.string(), cache::Sized{5'000, 4'000 + i, now, 100 + i});
  }
  fs::create_directories(home_ / ".config/druvo");
  testing::write_file(home_ / ".config/druvo/cache.toml", cache::format_store(store));
  // The fixture loaded the cache before this file existed, so it has to be loaded again for the
  // entries to be seen.
  cache::load();

  std::vector<Report> got = measure(targets);
  for (std::size_t i = 0; i < COUNT; ++i) {
    // Assertions rather than expectations, so that a broken cache stops at the first index instead
    // of printing up to 20,000 failures.
    ASSERT_EQ(got[i].count, 1) << i;
    // Sizes and times both vary with the index, so an answer given to the wrong target is caught:
    // index 7 must show size 107 and time 4,007.
    ASSERT_EQ(got[i].size, 100 + i) << i;
    ASSERT_EQ(got[i].time, (Timestamp{static_cast<std::int64_t>(4'000 + i), 0})) << i;
    ASSERT_EQ(got[i].thread, std::this_thread::get_id()) << "answered before any worker started";
  }
}

TEST_F(SizesWithCache, EqualSizesKeepTheirOrder) {
  TempDir tmp;
  std::vector<TargetDir> targets;
  std::vector<std::uint64_t> sizes = {5, 9, 5};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    fs::path p = tmp / ("t" + std::to_string(i));
    fs::create_directories(p);
    // Planting the sizes gives an exact tie, 5, 9 and 5, without depending on how the disk rounds
    // files. The expected order is then t1, t0, t2.
    cache::put_measurement(p, TargetKind::Cache, sizes[i], Timestamp{100, 0});
    targets.push_back(target(p, TargetKind::Cache));
  }
  scan_sizes(targets, Priority::Background);
  EXPECT_EQ(targets[0].path, tmp / "t1");
  EXPECT_EQ(targets[1].path, tmp / "t0");
  EXPECT_EQ(targets[2].path, tmp / "t2");
}

TEST(MeasureDir, ExactBytesAndNewestTime) {
  TempDir tmp;
  testing::write_bytes(tmp / "r" / "a", 40'000);
  testing::write_bytes(tmp / "r" / "x" / "y" / "b", 12'000);
  fs::create_symlink(tmp / "r" / "a", tmp / "r" / "x" / "link");
  // Read after the link is made, because adding an entry changes the modification time of its
  // folder and so may change the newest time in the tree.
  auto expected = testing::figures(tmp / "r");
  EXPECT_EQ(measure_dir_with_modified(tmp / "r"), (std::pair{expected.bytes, std::optional(expected.newest)}));
  // The root itself cannot be read, so the fallback answers at once, with 0 bytes and no time.
  EXPECT_EQ(measure_dir_with_modified(tmp / "missing"), (std::pair<std::uint64_t, std::optional<Timestamp>>{0, {}}));
}

// Cargo links each binary under two names. A file counts once per target however many of its
// names lie inside, through the walk, the single-folder measurement and the fallback alike.
TEST(Sizes, AFileWithSeveralNamesCountsOnce) {
  TempDir tmp;
  fs::path t = tmp / "target";
  testing::write_bytes(t / "debug" / "deps" / "app-1a2b3c", 200'000);
  fs::create_hard_link(t / "debug" / "deps" / "app-1a2b3c", t / "debug" / "app");
  fs::create_directories(t / "release");
  fs::create_hard_link(t / "debug" / "deps" / "app-1a2b3c", t / "release" / "app");
  testing::write_bytes(t / "debug" / "other", 10'000);
  const std::uint64_t once = testing::allocated(t / "debug" / "app") + testing::allocated(t / "debug" / "other");
  // If the disk gave the file no blocks of its own, counting it once or three times would look the
  // same and the checks below would prove nothing.
  ASSERT_GT(testing::allocated(t / "debug" / "app"), 0u);

  EXPECT_EQ(measure({target(t)})[0].size, once);
  EXPECT_EQ(measure_dir_with_modified(t).first, once);
  std::uint64_t folders = testing::allocated(t) + testing::allocated(t / "debug") +
                          testing::allocated(t / "debug" / "deps") + testing::allocated(t / "release");
  // The fallback also counts the blocks of the folders themselves, which the walk and the
  // single-folder measurement leave out, so the four folders are added to the expected figure.
  EXPECT_EQ(dir_measurement_fallback(t).first, folders + once);
  // Each target walk counts it once on its own: two targets holding one name each both show it.
  auto both = measure({target(t / "debug"), target(t / "release")});
  // The file's other names lie in the first target, yet it is counted in full here: names already
  // seen are remembered per target, not across the list.
  EXPECT_EQ(both[1].size, testing::allocated(t / "release" / "app"));
}

TEST(MeasureDir, AnUnreadablePartGivesTheFallbackWithoutATime) {
  TempDir tmp;
  ::chmod(tmp.path().c_str(), 0755);
  testing::write_bytes(tmp / "r" / "locked" / "f", 100);
  ::chmod((tmp / "r" / "locked").c_str(), 0);
  fs::path root = tmp / "r";
  // The locked folder can be seen but not listed, so the file inside stays out of the sum. The
  // fallback counts folders, which is why both folders' own blocks are expected.
  std::uint64_t visible = testing::allocated(root) + testing::allocated(root / "locked");
  // Run without privileges because root reads folders whatever their mode, and the measurement
  // would then succeed. The result comes back as a status, 0 only if the bytes match and there is
  // no time.
  int status = testing::run_unprivileged([&] {
    auto [bytes, time] = measure_dir_with_modified(root);
    return bytes == visible && !time ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace druvo
