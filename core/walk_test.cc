/*
 * Exercises a walk that measures the size and newest time of directory trees, from single queue
 * steps up to whole runs with several threads. The hand-driven tests follow one cycle: `take`
 * gives a target's index and a directory, the test builds or reads a `Found` for it, and `commit`
 * returns the targets that this reading finished. `settle` then turns the committed sums into
 * final figures, or measures the tree again when they cannot stand. The run tests let worker
 * threads go through the same cycle over real temporary trees and compare what is published with
 * independently computed figures.
 */
#include "core/walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>

#include "core/dir_reader.h"
#include "core/disk.h"
#include "core/mounts.h"
#include "tests/support/temp_dir.h"
#include "tests/support/size_trees.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::allocated;
using testing::TempDir;
using Work = std::optional<std::pair<std::size_t, fs::path>>;
using Figures = std::pair<std::uint64_t, std::optional<Timestamp>>;

// A reading that lists sub-directories and leaves every other field at its default. The paths need
// not exist, because the tests commit such readings by hand instead of reading the disk.
Found with_subdirs(std::vector<fs::path> subdirs) {
  Found f;
  f.subdirs = std::move(subdirs);
  return f;
}

// Blocks until `n` workers wait inside `take`; the walk's own counter says when, no sleeping.
void await_waiting(Walk& walk, std::uint64_t n) {
  while (walk.waiting() != n) std::this_thread::yield();
}

// Runs a whole walk with `threads` workers; per target, what was published (and how often).
struct Published {
  // An empty entry means the target was never published. A published target that has no time holds
  // a pair whose second half is empty, so the two cases stay apart.
  std::vector<std::optional<Figures>> figures;
  std::vector<int> count;
};
// All workers call `run` on one shared `Walk`, and results land by target index, so the order in
// which targets finish does not matter. The flag lists may be shorter than `roots`; targets past
// their end are neither skipped nor measured by content time.
Published run_walk(const std::vector<fs::path>& roots, std::vector<bool> skip = {}, std::vector<bool> content = {},
                   int threads = 3) {
  Walk walk(roots, skip, content);
  Published out{std::vector<std::optional<Figures>>(roots.size()), std::vector<int>(roots.size())};
  std::mutex m;
  Walk::Publish publish = [&](std::size_t i, std::uint64_t bytes, std::optional<Timestamp> time) {
    // Publishing happens on the worker threads, so one lock covers both vectors.
    std::lock_guard lock(m);
    out.figures[i] = Figures{bytes, time};
    // A second publication would overwrite the figures unseen; only this counter would show it, as
    // 2.
    ++out.count[i];
  };
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k) pool.emplace_back([&] { walk.run(roots, publish); });
  // After the joins no worker can touch `out`, so it is read without the lock.
  for (auto& t : pool) t.join();
  return out;
}

// ---- The queue, driven by hand ----

TEST(WalkQueue, StartsShallowerRootsFirstAndKeepsListOrderAmongEquals) {
  // The depths are 3, 1, 2, 2 and 0. That gives the order 4, 1, 2, 3, 0, where "/x/y" stays before
  // "/p/q" because the list order decides, not the name.
  std::vector<fs::path> roots = {"/a/b/c", "/a", "/x/y", "/p/q", "/"};
  Walk walk(roots, {}, {});
  std::vector<std::size_t> started;
  // No reading is committed yet, so no sub-directories are queued and every `take` has to start
  // another target.
  for (int k = 0; k < 5; ++k) started.push_back(walk.take(roots)->first);
  EXPECT_EQ(started, (std::vector<std::size_t>{4, 1, 2, 3, 0}));
  // A reading without sub-directories finishes its target at once. All five must be committed
  // before the last `take`, which would otherwise wait for more work and hang this single thread.
  for (std::size_t t : started) EXPECT_EQ(walk.commit(t, Found{}), std::vector<std::size_t>{t});
  EXPECT_EQ(walk.take(roots), std::nullopt);
}

TEST(WalkQueue, SkippedRootsNeverStart) {
  std::vector<fs::path> roots = {"/a", "/b", "/c"};
  Walk all_skipped(roots, {true, true, true}, {});
  EXPECT_EQ(all_skipped.take(roots), std::nullopt);

  Walk walk(roots, {true, false}, {});  // the short flag list leaves "/c" unskipped
  Work first = walk.take(roots);
  Work second = walk.take(roots);
  EXPECT_EQ(first->second, "/b");
  EXPECT_EQ(second->second, "/c");
  walk.commit(1, Found{});
  walk.commit(2, Found{});
  EXPECT_EQ(walk.take(roots), std::nullopt);
}

TEST(WalkQueue, ReadsDepthFirstAndFinishesTheEarliestTargetFirst) {
  std::vector<fs::path> roots = {"/r", "/s"};
  Walk walk(roots, {}, {});
  EXPECT_EQ(walk.take(roots), (Work{{0, "/r"}}));
  // Nothing is finished yet: the root is read, but its two sub-directories are still to come.
  EXPECT_EQ(walk.commit(0, with_subdirs({"/r/a", "/r/b"})), std::vector<std::size_t>{});
  EXPECT_EQ(walk.take(roots), (Work{{0, "/r/b"}})) << "the last found is read first";
  EXPECT_EQ(walk.commit(0, with_subdirs({"/r/b/c"})), std::vector<std::size_t>{});
  EXPECT_EQ(walk.take(roots), (Work{{0, "/r/b/c"}}));
  EXPECT_EQ(walk.take(roots), (Work{{0, "/r/a"}})) << "the started target still has work";
  EXPECT_EQ(walk.take(roots), (Work{{1, "/s"}})) << "only now the next target starts";
  // Two directories of target 0 are out here, "/r/b/c" and "/r/a". A commit names only the target,
  // so the first one leaves one reading open and the second finishes the target.
  EXPECT_EQ(walk.commit(0, Found{}), std::vector<std::size_t>{});
  EXPECT_EQ(walk.commit(1, Found{}), std::vector<std::size_t>{1});
  EXPECT_EQ(walk.commit(0, Found{}), std::vector<std::size_t>{0}) << "finished when its last directory commits";
  EXPECT_EQ(walk.take(roots), std::nullopt);
}

// The parent folder must exist. The temporary stream closes at the end of the statement, so the
// bytes are written out before anything measures the file.
void write_file_of(const fs::path& p, std::size_t bytes) {
  std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

// A folder below a root is opened by its name within its parent as that parent was read: a link
// put on the way later (in place of a folder above it, or of the folder itself) never leads the
// walk out of the target.
TEST(WalkQueue, AFolderIsOpenedWithinItsParentAndNeverThroughALinkPutInLater) {
  TempDir tmp;
  const fs::path root = tmp / "root", outside = tmp / "outside";
  fs::create_directories(root / "a/b");
  fs::create_directories(outside / "b");
  write_file_of(root / "a/b/small", 4096);
  write_file_of(outside / "b/big", 1 << 20);
  const mounts::MountTable& table = *mounts::system_table();

  WalkQueue queue;
  std::size_t t = queue.add(false);
  WalkQueue::RootOf root_of = [&](std::size_t) { return root; };
  std::optional<WalkQueue::Next> next = queue.next(root_of);
  ASSERT_TRUE(next && next->is_root);
  // The root has no known device and no parent descriptor, so it is opened by its path. The
  // folders below it are read with the device and parent descriptor the queue hands out.
  Found top = sizes::read_dir(next->dir, true, table, bulk::Known{std::nullopt, true});
  ASSERT_FALSE(top.failed);
  ASSERT_TRUE(top.held) << "a folder with sub-directories keeps its descriptor for them";
  queue.commit(t, std::move(top));
  next = queue.next(root_of);
  ASSERT_TRUE(next);
  ASSERT_EQ(next->dir, root / "a");
  ASSERT_TRUE(next->parent);
  Found a = sizes::read_dir(next->dir, false, table, bulk::Known{next->device, false, next->parent->get()});
  ASSERT_FALSE(a.failed);
  queue.commit(t, std::move(a));
  next = queue.next(root_of);
  ASSERT_TRUE(next);
  ASSERT_EQ(next->dir, root / "a/b");
  ASSERT_TRUE(next->parent);
  // This share of the descriptor keeps the moved folder open for both readings below, whatever the
  // queue releases meanwhile.
  std::shared_ptr<const Fd> parent = next->parent;

  // The folder above is moved away and a link to the outside put in its place: the path now
  // leads out, the descriptor still into the target.
  fs::rename(root / "a", root / "a_moved");
  fs::create_directory_symlink(outside, root / "a");
  Found b = sizes::read_dir(next->dir, false, table, bulk::Known{next->device, false, parent->get()});
  EXPECT_FALSE(b.failed);
  // Only the 4096-byte file under the moved folder may be counted. Following the path would have
  // found the 1 MiB file outside instead, which the next check rules out.
  EXPECT_EQ(b.bytes, allocated(root / "a_moved/b/small"));
  EXPECT_LT(b.bytes, allocated(outside / "b/big"));

  // The folder itself swapped for a link: it is not read at all, by either reader.
  fs::rename(root / "a_moved/b", root / "a_moved/b_moved");
  fs::create_directory_symlink(outside / "b", root / "a_moved/b");
  Found swapped = sizes::read_dir(next->dir, false, table, bulk::Known{next->device, false, parent->get()});
  EXPECT_TRUE(swapped.failed);
  EXPECT_EQ(swapped.bytes, 0u);
  // The folder was handed out once, so only one of its two readings is committed. Its failure
  // alone marks the tally of the whole target as failed.
  queue.commit(t, std::move(swapped));
  EXPECT_TRUE(queue.release(t).failed);
}

// The folders below a root are handed out with the device the root's reading told, and a
// finished target's tally is given once more as the queue forgets it.
TEST(WalkQueue, HandsOutTheRootsDeviceAndReleasesAFinishedTarget) {
  WalkQueue queue;
  std::size_t t = queue.add(false);
  WalkQueue::RootOf root_of = [](std::size_t) -> const fs::path& {
    // Static, because the function returns a reference that must stay valid after the call.
    static const fs::path root = "/r";
    return root;
  };
  std::optional<WalkQueue::Next> root = queue.next(root_of);
  ASSERT_TRUE(root && root->is_root);
  EXPECT_EQ(root->device, std::nullopt) << "a root's status is read with it";
  Found top = with_subdirs({"/r/a"});
  top.device = 42;
  top.bytes = 100;
  top.modified = Timestamp{5, 0};
  top.repository = fs::path("/r");
  EXPECT_FALSE(queue.commit(t, std::move(top)).finished);
  std::optional<WalkQueue::Next> below = queue.next(root_of);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->dir, "/r/a");
  EXPECT_EQ(below->device, std::optional<std::uint64_t>(42));
  // This reading names no repository, so the one told by the root must survive. The bytes add up
  // to 100 + 20 = 120, and the time 7 replaces the older 5.
  Found rest;
  rest.bytes = 20;
  rest.modified = Timestamp{7, 0};
  EXPECT_TRUE(queue.commit(t, std::move(rest)).finished);
  WalkTally released = queue.release(t);
  EXPECT_EQ(released.bytes, 120u);
  EXPECT_EQ(released.time, (Timestamp{7, 0}));
  EXPECT_EQ(released.repository, fs::path("/r"));
  EXPECT_FALSE(released.failed);
  EXPECT_FALSE(queue.has_work());
  EXPECT_TRUE(queue.idle());
}

TEST(WalkQueue, NewDirectoriesWakeAWaitingWorker) {
  std::vector<fs::path> roots = {"/r"};
  Walk walk(roots, {}, {});
  ASSERT_EQ(walk.take(roots), (Work{{0, "/r"}}));
  Work got;
  std::thread worker([&] { got = walk.take(roots); });
  // The worker must already be blocked inside `take`. Otherwise it could find the new directory in
  // the queue on arrival, and the wake-up would go untested.
  await_waiting(walk, 1);
  walk.commit(0, with_subdirs({"/r/x"}));
  worker.join();
  EXPECT_EQ(got, (Work{{0, "/r/x"}}));
}

TEST(WalkQueue, TheLastCommitReleasesEveryWaitingWorker) {
  std::vector<fs::path> roots = {"/r"};
  Walk walk(roots, {}, {});
  ASSERT_TRUE(walk.take(roots));
  // The starting value differs from an empty result, so a worker that returned without storing
  // anything would be noticed.
  std::vector<Work> got(2, Work{{9, "unset"}});
  std::thread a([&] { got[0] = walk.take(roots); });
  std::thread b([&] { got[1] = walk.take(roots); });
  await_waiting(walk, 2);
  EXPECT_EQ(walk.commit(0, Found{}), std::vector<std::size_t>{0});
  a.join();
  b.join();
  EXPECT_EQ(got[0], std::nullopt);
  EXPECT_EQ(got[1], std::nullopt);
}

// ---- Settling ----

TEST(WalkSettle, SumsCommitsAndKeepsTheNewestTime) {
  TempDir tmp;
  std::vector<fs::path> roots = {tmp.path(), tmp.path()};
  Walk walk(roots, {}, {false, true});
  // Each target gets its root and one sub-directory, 100 + 23 = 123 bytes. Target 0 is finished
  // before target 1 starts, which is why the loop index matches what `take` hands out.
  for (std::size_t t : {0u, 1u}) {
    ASSERT_TRUE(walk.take(roots));
    Found top = with_subdirs({"x"});
    top.bytes = 100;
    top.modified = Timestamp{50, 0};
    top.content_modified = Timestamp{40, 0};
    walk.commit(t, std::move(top));
    ASSERT_TRUE(walk.take(roots));
    Found below;
    below.bytes = 23;
    below.modified = Timestamp{30, 0};  // older: the running newest stays
    walk.commit(t, std::move(below));   // an absent content time never replaces a present one
  }
  // Both targets had identical readings; only the content flag differs. It picks the newest
  // modification time, 50, for the first and the content time, 40, for the second.
  EXPECT_EQ(walk.settle(roots[0], 0), (Figures{123, Timestamp{50, 0}}));
  EXPECT_EQ(walk.settle(roots[1], 1), (Figures{123, Timestamp{40, 0}}));
}

TEST(WalkSettle, AFailedDirectoryMeasuresTheWholeTreeAgain) {
  TempDir tmp;
  testing::write_bytes(tmp / "r" / "sub" / "f", 30000);
  std::vector<fs::path> roots = {tmp / "r"};
  Walk walk(roots, {}, {});
  ASSERT_TRUE(walk.take(roots));
  Found half = with_subdirs({tmp / "r" / "sub"});
  // A made-up partial sum. One failed directory must discard it, so these 7 bytes may not show up
  // in the settled figure.
  half.bytes = 7;
  walk.commit(0, std::move(half));
  ASSERT_TRUE(walk.take(roots));
  walk.commit(0, Found::failure());
  EXPECT_EQ(walk.settle(roots[0], 0), dir_measurement_fallback(roots[0]));
  EXPECT_EQ(walk.settle(roots[0], 0).first, testing::figures(roots[0]).all_bytes);
}

TEST(WalkSettle, MoreBytesThanTheVolumeHoldsAreMeasuredAgain) {
  TempDir tmp;
  testing::write_bytes(tmp / "f", 9000);
  std::vector<fs::path> roots = {tmp.path()};
  Walk walk(roots, {}, {});
  ASSERT_TRUE(walk.take(roots));
  Found impossible;
  // No volume can hold this many bytes, so the sum cannot be true and the made-up time is dropped
  // with it.
  impossible.bytes = U64_MAX;
  impossible.modified = Timestamp{1, 0};
  walk.commit(0, std::move(impossible));
  // The comparison needs the size of the volume, so the test first makes sure that it can be read.
  ASSERT_TRUE(disk_space(tmp.path()));
  auto [bytes, time] = walk.settle(roots[0], 0);
  // The repeated measurement counts the folder's own blocks besides those of the file. An ordinary
  // walk leaves folder blocks out, which is why an empty folder comes to 0 in
  // `MeasuresRealTreesExactly`.
  EXPECT_EQ(bytes, allocated(tmp.path()) + allocated(tmp / "f"));
  EXPECT_EQ(time, testing::figures(tmp.path()).newest);
}

// ---- Whole walks of real trees ----

TEST(WalkRun, MeasuresRealTreesExactly) {
  TempDir tmp;
  const fs::path a = tmp / "a", b = tmp / "b", big = tmp / "big";
  testing::write_bytes(a / "one.bin", 12345);
  testing::write_bytes(a / "x" / "y" / "z" / "two.bin", 70000);
  // Eight files in each of five folders, from 0 to 39,000 bytes, so that the workers have siblings
  // to share and one file is empty.
  for (int i = 0; i < 40; ++i) testing::write_bytes(a / ("wide" + std::to_string(i % 5)) / std::to_string(i), 1000 * i);
  fs::create_hard_link(a / "one.bin", a / "x" / "again.bin");  // counted once per target
  testing::write_bytes(big / "huge.bin", 1 << 20);
  fs::create_directory_symlink(big, a / "x" / "to-big");  // neither counted nor entered
  testing::write_file(b / std::string("\xc3\x28-not-utf8"), "data");
  fs::create_directory_symlink(b, tmp / "b-link");
  fs::create_directory(tmp / "empty");
  testing::set_mtime(tmp / "empty", 1'111'111'111);

  // The same empty folder appears twice so that only the content flag can make its results differ.
  // The flag list below has five entries for six roots, and the last root falls back to the
  // ordinary time.
  std::vector<fs::path> roots = {a, tmp / "b-link", tmp / "missing", tmp / "empty", tmp / "empty", a / "x"};
  auto got = run_walk(roots, {}, {false, false, false, false, true});

  auto fa = testing::figures(a);  // counts every name of a file
  // "one.bin" has two names below `a`, and the helper adds its blocks for both, so one share is
  // taken off.
  EXPECT_EQ(got.figures[0], (Figures{fa.bytes - allocated(a / "one.bin"), fa.newest}));
  // Checks the expectation itself: a helper that had followed "to-big" would have reached more
  // than the 1 MiB file.
  EXPECT_LT(fa.bytes, allocated(big / "huge.bin"));
  auto fb = testing::figures(b);
  EXPECT_EQ(got.figures[1], (Figures{fb.bytes, fb.newest})) << "a root that is a link is read through it";
  EXPECT_EQ(got.figures[2], (Figures{0, std::nullopt}));
  EXPECT_EQ(got.figures[3], (Figures{0, Timestamp{1'111'111'111, 0}}));
  EXPECT_EQ(got.figures[4], (Figures{0, std::nullopt})) << "content time of a folder without files";
  // Below `a/x` the hard-linked file has a single name, so nothing is subtracted here.
  auto fx = testing::figures(a / "x");
  EXPECT_EQ(got.figures[5], (Figures{fx.bytes, fx.newest})) << "a nested root is walked in full by itself";
  // Every target is published exactly once in spite of three workers, the missing one included.
  EXPECT_EQ(got.count, std::vector<int>(6, 1));
}

// Removal never enters a mount inside a target, so what is mounted there is not counted.
TEST(WalkRun, WhatIsMountedInsideATargetIsNotCounted) {
  TempDir tmp;
  testing::write_bytes(tmp / "r" / "own.bin", 6000);
  testing::ScratchTmpfs volume(tmp / "r" / "mnt", "8m");
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  testing::write_bytes(tmp / "r" / "mnt" / "deep" / "inside.bin", 100'000);
  auto got = run_walk({tmp / "r"});
  // If the mounted file took no blocks, the size check below would pass even with the mount
  // counted.
  ASSERT_GT(testing::allocated(tmp / "r" / "mnt" / "deep" / "inside.bin"), 0u);
  // Only the root and its own file may set the time; the newer entries inside the mount must not.
  Timestamp newest = std::max(testing::mtime(tmp / "r"), testing::mtime(tmp / "r" / "own.bin"));
  EXPECT_EQ(got.figures[0], (Figures{testing::allocated(tmp / "r" / "own.bin"), newest}));
}

TEST(WalkRun, SkippedTargetsAreNeverPublished) {
  TempDir tmp;
  testing::write_bytes(tmp / "a" / "f", 100);
  testing::write_bytes(tmp / "b" / "f", 100);
  auto got = run_walk({tmp / "a", tmp / "b"}, {true, false});
  EXPECT_EQ(got.count, (std::vector<int>{0, 1}));
  // With nothing to do, all three workers still have to return, or the joins in `run_walk` would
  // hang.
  got = run_walk({tmp / "a", tmp / "b"}, {true, true});
  EXPECT_EQ(got.count, (std::vector<int>{0, 0}));
}

TEST(WalkRun, AFolderRemovedMidWalkFallsBackToTheWholeTree) {
  TempDir tmp;
  const fs::path r = tmp / "r";
  testing::write_bytes(r / "keep" / "f", 20000);
  testing::write_bytes(r / "gone" / "g", 20000);
  std::vector<fs::path> roots = {r};
  Walk walk(roots, {}, {});
  auto work = walk.take(roots);
  // The test plays the first worker, which lets it change the tree exactly between the listing and
  // the reading of a sub-directory.
  Found top = sizes::read_dir(work->second);
  fs::remove_all(r / "gone");  // listed, then removed before it is read
  walk.commit(0, std::move(top));
  std::optional<Figures> published;
  // Runs on this thread and goes on from the state the hand-made commit left behind.
  walk.run(roots, [&](std::size_t, std::uint64_t bytes, std::optional<Timestamp> time) {
    published = Figures{bytes, time};
  });
  auto now = testing::figures(r);
  // `all_bytes` is the figure of a full new measurement, not of the interrupted sum.
  EXPECT_EQ(published, (Figures{now.all_bytes, now.newest}));
}

TEST(WalkRun, AFolderSwappedForALinkMidWalkIsNotFollowed) {
  TempDir tmp;
  const fs::path r = tmp / "r";
  testing::write_bytes(r / "sub" / "f", 8000);
  testing::write_bytes(tmp / "elsewhere" / "huge.bin", 1 << 20);
  std::vector<fs::path> roots = {r};
  Walk walk(roots, {}, {});
  auto work = walk.take(roots);
  Found top = sizes::read_dir(work->second);
  // The swap proves something only if the walk has already listed "sub" as a real folder.
  ASSERT_EQ(top.subdirs, std::vector<fs::path>{r / "sub"});
  fs::remove_all(r / "sub");
  fs::create_directory_symlink(tmp / "elsewhere", r / "sub");  // listed as a folder, now a link
  walk.commit(0, std::move(top));
  std::optional<Figures> published;
  walk.run(roots, [&](std::size_t, std::uint64_t bytes, std::optional<Timestamp> time) {
    published = Figures{bytes, time};
  });
  auto now = testing::figures(r);
  EXPECT_EQ(published, (Figures{now.all_bytes, now.newest}));
  EXPECT_LT(published->first, testing::allocated(tmp / "elsewhere" / "huge.bin"));
}

TEST(WalkRun, AnUnreadableSubtreeLeavesTheTargetWithoutATime) {
  TempDir tmp;
  ::chmod(tmp.path().c_str(), 0755);
  testing::write_bytes(tmp / "r" / "open" / "f", 100);
  testing::write_bytes(tmp / "r" / "locked" / "f", 100);
  ::chmod((tmp / "r" / "locked").c_str(), 0);
  std::vector<fs::path> roots = {tmp / "r", tmp / "r" / "open"};
  // Taken before the privileges are dropped, since root reads a folder of mode 0 regardless and
  // the walk itself must run without that right.
  auto open_figures = testing::figures(tmp / "r" / "open");
  int status = testing::run_unprivileged([&] {
    auto got = run_walk(roots);
    // The target is published, so the outer value is present, but its time is empty. The readable
    // folder nested in it is a target of its own and keeps exact figures.
    bool unmeasured = got.figures[0] && !got.figures[0]->second;
    bool measured = got.figures[1] == Figures{open_figures.bytes, open_figures.newest};
    return unmeasured && measured ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(WalkRun, ATreeTooDeepForPathsIsMeasuredByTheFallback) {
  TempDir tmp;
  testing::ScratchTmpfs scratch(tmp / "mnt");
  if (!scratch.mounted()) GTEST_SKIP() << "needs root to mount a scratch tmpfs for 100,000 folders";
  // Each level adds at least a slash and one character, so the deepest path exceeds 200,000 bytes,
  // far over the 4096 that Linux accepts in one call. The helper returns the expected figures
  // while it builds the chain.
  auto [bytes, time] = testing::make_deep_chain(tmp / "mnt", 100'000);
  auto got = run_walk({tmp / "mnt"}, {}, {}, 2);
  EXPECT_EQ(got.figures[0], (Figures{bytes, time}));
}

}  // namespace
}  // namespace druvo
