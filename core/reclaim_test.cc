/*
 * Checks the way from a target list to reclaimable bytes. The fingerprint and byte-count tests
 * work on hand-built values whose paths need not exist, while the measuring and reading tests
 * write files, flush them and compare the results with their allocated sizes. A counting reader
 * around the real one shows whether an answer needed a fresh read or came from the cached
 * attribution or kept extents. Kept extents are dropped by path when a test is done with its
 * folders.
 */
#include "core/reclaim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "core/cache.h"
#include "core/extent_cache.h"
#include "core/qos.h"
#include "core/saturating.h"
#include "tests/support/btrfs_volume.h"
#include "tests/support/linked_projects.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

// Targets built with the default time differ only in path and size. The time is a fixed value, not
// the one the folder has on disk.
TargetDir target(fs::path path, std::uint64_t size, Timestamp modified = {1'700'000'000, 5}) {
  return TargetDir{std::move(path), modified, size, TargetKind::Build};
}

const TargetFilter EVERY = [](std::size_t, const TargetDir&) { return true; };

// Picks targets by position.
TargetFilter only(std::set<std::size_t> picked) {
  // The set is captured by value, so the filter stays valid after the argument is gone.
  return [picked](std::size_t i, const TargetDir&) { return picked.count(i) > 0; };
}

// A reader that counts the targets it reads (and the threads it ran on) before reading them.
struct CountingReader {
  // Atomic because several background threads may run the reader at once.
  std::atomic<int> reads{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;
  // The returned function holds `this`, so the counter must outlive every call made through it.
  TargetReader reader() {
    return [this](const fs::path& root) {
      ++reads;
      {
        // The lock covers only the insertion and is released before the read, so the counter does
        // not force the reads to run one after another.
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
      }
      return read_target(root);
    };
  }
};

TEST(Fingerprint, ListsPathSizeAndNanosecondTimeInListOrder) {
  // 1 s and 2 ns become 1'000'000'002. The time {-1, 999'999'999} is one nanosecond before the
  // epoch and must give 0 instead of wrapping to a huge unsigned value.
  const std::vector<TargetDir> targets = {
      target("/p/b", 10, {1, 2}),
      target("/p/a", 20, {-1, 999'999'999}),
      target("/p/c", 30, {std::numeric_limits<std::int64_t>::max(), 0}),
      target("/p/d", 40, {0, 0}),
  };
  const Fingerprint expected = {
      {"/p/b", 10, 1'000'000'002},
      {"/p/a", 20, 0},        // before the epoch
      {"/p/c", 30, U64_MAX},  // does not fit
      {"/p/d", 40, 0},
  };
  EXPECT_EQ(fingerprint(targets), expected);
}

// Two targets sharing a 1 MiB clone with 4 KiB each of their own.
Reclaim two_clones() {
  // Positions 0 and 1 in the shared entry index the two paths, as do the two exclusive sizes.
  return Reclaim{{"/p/a", "/p/b"}, Attribution{{4 * KiB, 4 * KiB}, {{{0, 1}, MiB}}}};
}

TEST(ReclaimBytes, CountsSharedBlocksOnlyWhenEverySharerIsPicked) {
  const std::vector<TargetDir> shown = {target("/p/a", MiB + 4 * KiB), target("/p/b", MiB + 4 * KiB)};
  const Reclaim r = two_clones();
  // 4 KiB + 4 KiB + one MiB: the clone counts once, although both listed sizes include it.
  EXPECT_EQ(r.bytes(shown, EVERY), MiB + 8 * KiB);
  EXPECT_EQ(r.bytes(shown, only({0})), 4 * KiB);
  EXPECT_EQ(r.bytes(shown, only({1})), 4 * KiB);
  EXPECT_EQ(r.bytes(shown, only({})), 0u);
}

TEST(ReclaimBytes, TargetsItDoesNotKnowCountAtTheirSize) {
  const std::vector<TargetDir> shown = {target("/p/new", 777), target("/p//a/", 1), target("/p/a", 1),
                                        target("/p/b", 1)};
  const Reclaim r = two_clones();
  // The trailing slash adds an empty last component, so "/p//a/" is unknown and counts at its
  // listed size, 1. The known "/p/a" and "/p/b" ignore their listed size of 1 and bring 4 KiB each
  // plus the shared MiB.
  EXPECT_EQ(r.bytes(shown, EVERY), 777 + 1 + MiB + 8 * KiB) << "\"/p//a/\" is not \"/p/a\"";
  EXPECT_EQ(r.bytes(shown, only({0})), 777u);
  // The unknown target already fills the range, so adding the 4 KiB of "/p/a" must stay at the
  // maximum and not wrap.
  EXPECT_EQ(r.bytes({target("/p/x", U64_MAX), target("/p/a", 1)}, EVERY), U64_MAX);
}

TEST(ReclaimBytes, ATargetListedTwiceCountsOnce) {
  // A doubled separator does not change the components, so both entries are position 0. Its 4 KiB
  // count once, and the clone stays out because "/p/b" is not picked.
  const std::vector<TargetDir> shown = {target("/p/a", 1), target("/p//a", 1)};
  EXPECT_EQ(two_clones().bytes(shown, EVERY), 4 * KiB);
}

TEST(ReclaimCovers, WhenAnyShownTargetIsKnown) {
  const Reclaim r = two_clones();
  // One known target is enough, even beside an unknown one.
  EXPECT_TRUE(r.covers({target("/p/new", 1), target("/p/b", 1)}));
  EXPECT_TRUE(r.covers({target("/p//b", 1)})) << "compared component by component";
  EXPECT_FALSE(r.covers({target("/p/new", 1), target("/p/b/", 1)}));
  EXPECT_FALSE(r.covers({}));
}

TEST(ReclaimMeasure, AnEmptyListGivesNothing) {
  CountingReader counter;
  EXPECT_FALSE(Reclaim::measure({}, counter.reader()));
  EXPECT_EQ(counter.reads.load(), 0);
}

// Three targets of different sizes, nothing shared, data flushed so that they have real extents.
struct Targets {
  TempDir tmp{"reclaim"};
  std::vector<TargetDir> list;
  std::vector<std::uint64_t> allocated;
  explicit Targets(std::vector<std::uint64_t> sizes) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // The second file holds a third of the size plus one byte, so it is never empty.
      const fs::path root = tmp / ("t" + std::to_string(i));
      testing::write_bytes(root / "data", sizes[i]);
      testing::write_bytes(root / "sub/more", sizes[i] / 3 + 1);
      testing::flush_file(root / "data");
      testing::flush_file(root / "sub/more");
      allocated.push_back(testing::allocated_bytes(root / "data") +
                          testing::allocated_bytes(root / "sub/more"));
      list.push_back(target(root, allocated.back()));
    }
  }
  ~Targets() {
    // The destructor body runs before the members are destroyed, so the paths are forgotten while
    // `tmp` still holds the folders.
    for (const TargetDir& t : list) extent_cache::forget(t.path);
  }
};

TEST(ReclaimMeasure, TargetsSharingNothingFreeTheSumOfTheirAllocatedSizes) {
  // 2 MiB + 5 does not end on a block boundary, so adding up file lengths instead of allocated
  // sizes would give a different result.
  Targets t({300 * KiB, 2 * MiB + 5, 64 * KiB});
  CountingReader counter;
  auto r = Reclaim::measure(t.list, counter.reader());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->paths, (std::vector<fs::path>{t.list[0].path, t.list[1].path, t.list[2].path}));
  // Threads may finish in any order; the results must still line up with the list.
  EXPECT_EQ(r->attribution.exclusive, t.allocated) << "in target order";
  EXPECT_TRUE(r->attribution.shared.empty());
  EXPECT_EQ(r->bytes(t.list, EVERY), t.allocated[0] + t.allocated[1] + t.allocated[2]);
  EXPECT_EQ(r->bytes(t.list, only({1})), t.allocated[1]);
  EXPECT_EQ(counter.reads.load(), 3);
}

// pnpm's layout: a file is freed only when its store name and both project names all go.
TEST(ReclaimMeasure, HardLinkedPackagesAreFreedOnlyWithTheStoreAndEveryProject) {
  TempDir home("home");
  testing::ScopedEnv env("HOME", home.path().string());
  // Loaded only after HOME points into the temporary folder.
  cache::load();
  TempDir tmp("reclaim");
  auto p = testing::make_linked_projects(tmp / "dev");
  // Each listed size includes the linked bytes, so simply adding the three sizes would count them
  // three times.
  std::vector<TargetDir> all = {target(p.a, p.a_own + p.linked), target(p.b, p.b_own + p.linked),
                                target(p.store, p.store_own + p.linked)};
  auto r = Reclaim::measure(all);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bytes(all, only({0})), p.a_own) << "one project alone";
  EXPECT_EQ(r->bytes(all, only({0, 1})), p.a_own + p.b_own) << "both projects";
  EXPECT_EQ(r->bytes(all, only({0, 2})), p.a_own + p.store_own) << "the other project keeps them";
  EXPECT_EQ(r->bytes(all, EVERY), p.a_own + p.b_own + p.store_own + p.linked) << "the store's bytes once";
  EXPECT_EQ(r->attribution.outside_of(0), 0u) << "every name is in the list";

  // The store not listed: its names are outside, so nothing linked is ever freed.
  std::vector<TargetDir> projects = {all[0], all[1]};
  // The shorter list has another fingerprint, so the attribution cached for three targets cannot
  // answer here.
  auto without_store = Reclaim::measure(projects);
  ASSERT_TRUE(without_store);
  EXPECT_EQ(without_store->bytes(projects, EVERY), p.a_own + p.b_own);
  // The linked bytes are not lost: they show up as held by names outside the list.
  EXPECT_EQ(without_store->attribution.outside_of(0), p.linked);
  for (const TargetDir& t : all) extent_cache::forget(t.path);
}

TEST(ReclaimMeasure, ASecondMeasureOfAnUnchangedListReadsNothing) {
  Targets t({40 * KiB, 80 * KiB});
  CountingReader counter;
  auto first = Reclaim::measure(t.list, counter.reader());
  ASSERT_TRUE(first);
  ASSERT_EQ(counter.reads.load(), 2);
  // Without kept extents only the cached attribution can answer.
  for (const TargetDir& d : t.list) extent_cache::forget(d.path);
  auto second = Reclaim::measure(t.list, counter.reader());
  ASSERT_TRUE(second);
  // A fresh read of both targets would have made this four.
  EXPECT_EQ(counter.reads.load(), 2);
  EXPECT_EQ(second->paths, first->paths);
  EXPECT_EQ(second->attribution, first->attribution);
}

TEST(ReclaimMeasure, ARemovedTargetMakesTheNextMeasureReadOnlyWhatChanged) {
  Targets t({40 * KiB, 80 * KiB, 120 * KiB});
  CountingReader counter;
  ASSERT_TRUE(Reclaim::measure(t.list, counter.reader()));
  ASSERT_EQ(counter.reads.load(), 3);
  // The cache forgets a removed target: the attribution goes, and that target's kept extents.
  cache::forget(t.list[1].path);
  auto again = Reclaim::measure(t.list, counter.reader());
  ASSERT_TRUE(again);
  // Three first reads plus one for the forgotten target. Its folder is still on disk, so the sizes
  // below come out unchanged.
  EXPECT_EQ(counter.reads.load(), 4);
  EXPECT_EQ(again->attribution.exclusive, t.allocated);
}

TEST(ReclaimMeasure, TheCachedAttributionServesOnlyTheSameOrder) {
  Targets t({40 * KiB, 80 * KiB});
  CountingReader counter;
  ASSERT_TRUE(Reclaim::measure(t.list, counter.reader()));
  // Positions index the list, so an attribution cached for the other order would credit each
  // target with the other's bytes.
  const std::vector<TargetDir> reversed = {t.list[1], t.list[0]};
  auto r = Reclaim::measure(reversed, counter.reader());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->attribution.exclusive, (std::vector<std::uint64_t>{t.allocated[1], t.allocated[0]}));
  EXPECT_EQ(counter.reads.load(), 2) << "both targets were unchanged: their kept extents served";
}

TEST(ReadTargets, KeepsTargetOrderAndReadsOnAtMostWorkersThreads) {
  // Twelve different sizes, from 8 to 96 KiB, so that two swapped results would show.
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < 12; ++i) sizes.push_back((i + 1) * 8 * KiB);
  Targets t(sizes);
  CountingReader counter;
  std::vector<TargetExtents> read = read_targets(t.list, counter.reader());
  ASSERT_EQ(read.size(), t.list.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    // Extent lengths alone need not cover a target; `unresolved` completes the sum compared with
    // the allocated size.
    std::uint64_t bytes = read[i].unresolved;
    for (const auto& [offset, length] : read[i].extents) bytes += length;
    EXPECT_EQ(bytes, t.allocated[i]) << "target " << i;
  }
  EXPECT_EQ(counter.reads.load(), 12);
  // An upper bound only, since a quick thread may take several targets and leave another with
  // none.
  EXPECT_LE(counter.threads.size(), workers());
  EXPECT_EQ(counter.threads.count(std::this_thread::get_id()), 0u) << "never on the caller";
}

TEST(ReadTargets, OneTargetIsReadByOneThread) {
  Targets t({16 * KiB});
  CountingReader counter;
  read_targets(t.list, counter.reader());
  // min(1, workers()) is one thread, however many workers there are.
  EXPECT_EQ(counter.threads.size(), 1u);
}

TEST(ReadTargets, UnchangedTargetsAreNotReadAgain) {
  Targets t({16 * KiB, 32 * KiB});
  CountingReader counter;
  const std::vector<TargetExtents> first = read_targets(t.list, counter.reader());
  ASSERT_EQ(counter.reads.load(), 2);
  EXPECT_EQ(read_targets(t.list, counter.reader()), first);
  EXPECT_EQ(counter.reads.load(), 2);

  // A changed directory time (a file added or removed right inside it): only that target is
  // read again.
  testing::set_mtime(t.list[1].path, 1'000);
  // Only the folder on disk changed; the time in the list entry is the same as before. The reread
  // therefore shows that the current time on disk is checked.
  read_targets(t.list, counter.reader());
  EXPECT_EQ(counter.reads.load(), 3);
  // So does a changed size in the list.
  t.list[0].size += 1;
  read_targets(t.list, counter.reader());
  // One more read, for target 0 alone: target 1 was kept again after its reread above.
  EXPECT_EQ(counter.reads.load(), 4);
}

}  // namespace
}  // namespace druvo
