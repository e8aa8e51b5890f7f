/*
 * Checks the two halves of the extent code: `combine`, the pure split into exclusive and shared
 * bytes, and `read_target`, which gathers its input from real files. The `Combine` tests build
 * `TargetExtents` by hand and compare the result with worked tables and with a byte-by-byte count.
 * The `ReadTarget` tests create trees in temporary directories, flush files whose device addresses
 * matter, and compare the bytes reported with the allocated sizes. Some file systems answer no
 * extent queries, so those tests either accept unresolved bytes in place of runs or skip
 * themselves after a probe.
 */
#include "core/extents.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "core/saturating.h"
#include "tests/support/btrfs_volume.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

using Shared = std::vector<std::pair<std::vector<std::uint32_t>, std::uint64_t>>;

// The shared entries in a fixed order (their order carries no meaning).
Shared sorted(Shared s) {
  // Orders entries by their owner list, then by bytes. The positions inside each owner list are
  // left alone, so those must already match.
  std::sort(s.begin(), s.end());
  return s;
}

// Leaves `linked` empty, so a target built this way never brings in the "outside" position.
TargetExtents runs(std::vector<PhysicalRun> extents, std::uint64_t unresolved = 0) {
  return TargetExtents{std::move(extents), unresolved};
}

// read_target lowers its thread's priority to idle; keep the test's own thread as it is.
TargetExtents read_off_thread(const fs::path& root) {
  TargetExtents out;
  std::thread([&] { out = read_target(root); }).join();
  return out;
}

// A plain sum: ranges that overlap or repeat are counted each time. It equals the occupied bytes
// only when no two runs overlap.
std::uint64_t extent_bytes(const TargetExtents& t) {
  std::uint64_t sum = 0;
  for (const auto& [offset, length] : t.extents) sum += length;
  return sum;
}

TEST(Combine, SplitsExclusiveAndSharedBytes) {
  struct Case {
    const char* name;
    std::vector<TargetExtents> targets;
    std::vector<std::uint64_t> exclusive;
    Shared shared;
  };
  // The stepped case cuts the line at each start and end: 0-10 belongs to target 0, 10-20 to 0 and
  // 1, 20-25 to all three, 25-30 to 0 and 1 again, and 30-40 to target 1. The two pieces with the
  // same owners merge into one entry of 15. In the saturating case the end is clamped to
  // `U64_MAX`, which leaves 5 bytes of the 100. A range starting at `U64_MAX` is thereby clamped
  // to nothing.
  const Case cases[] = {
      {"two targets sharing a 1 MiB clone, 4 KiB each of their own",
       {runs({{0, MiB}, {2 * MiB, 4 * KiB}}), runs({{3 * MiB, 4 * KiB}, {0, MiB}})},
       {4 * KiB, 4 * KiB},
       {{{0, 1}, MiB}}},
      {"touching ranges share nothing", {runs({{0, 10}}), runs({{10, 10}})}, {10, 10}, {}},
      {"overlap inside one target is counted once, as its own",
       {runs({{0, 10}, {5, 10}, {0, 10}})},
       {15},
       {}},
      {"three targets overlapping in steps",
       {runs({{0, 30}}), runs({{10, 30}}), runs({{20, 5}})},
       {10, 10, 0},
       {{{0, 1}, 15}, {{0, 1, 2}, 5}}},
      {"a target's own overlap does not hide another target's sharing",
       {runs({{0, 10}, {0, 10}}), runs({{5, 10}})},
       {5, 5},
       {{{0, 1}, 5}}},
      {"unresolved bytes are exclusive", {runs({}, 7), runs({{0, 4}}, 3)}, {7, 7}, {}},
      {"an end past the largest offset saturates",
       {runs({{U64_MAX - 5, 100}}), runs({{U64_MAX - 5, 100}})},
       {0, 0},
       {{{0, 1}, 5}}},
      {"empty ranges cover nothing", {runs({{5, 0}, {U64_MAX, 9}}), runs({{0, 10}})}, {0, 10}, {}},
      {"no targets", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Attribution a = combine(c.targets);
    EXPECT_EQ(a.exclusive, c.exclusive);
    EXPECT_EQ(sorted(a.shared), sorted(c.shared));
  }
}

// A target holding `names` names of file `ino` (of `nlink` in all) whose runs are `extents`, or
// whose `unresolved` bytes could not be placed.
TargetExtents holding(std::uint64_t ino, std::uint64_t nlink, std::uint64_t names, std::vector<PhysicalRun> extents,
                      std::uint64_t unresolved = 0) {
  TargetExtents t;
  t.extents = extents;
  // The device is always 7, so two targets given the same `ino` hold names of the same file. The
  // record covers all of the target's runs, from index 0.
  t.linked.push_back(LinkedExtents{7, ino, nlink, names, unresolved, 0, extents.size()});
  return t;
}

TEST(Combine, HardLinkedFilesAreFreedOnlyWithTheirLastName) {
  // "Outside" is the position one past the last target, so its number depends on how many targets
  // a case has.
  constexpr std::uint32_t OUT2 = 2, OUT3 = 3;  // "outside" for two and for three targets
  struct Case {
    const char* name;
    std::vector<TargetExtents> targets;
    std::vector<std::uint64_t> exclusive;
    Shared shared;
    std::vector<bool> pick;
    std::uint64_t freed;
  };
  // What decides each case is the sum of `names` over the targets against `nlink`. With 1 + 1
  // names of 2, both targets together hold the file and removing both frees it. With 1 + 1 of 3, a
  // name remains elsewhere, so the outside position joins the owners and nothing is freed. Files
  // without readable runs follow the same rule through their `unresolved` bytes: 12 KiB reported
  // by two targets is counted as 12 KiB, not 24.
  const Case cases[] = {
      {"project and store hold the only two names: freed when both go",
       {holding(1, 2, 1, {{0, 8 * KiB}}), holding(1, 2, 1, {{0, 8 * KiB}})},
       {0, 0},
       {{{0, 1}, 8 * KiB}},
       {true, true},
       8 * KiB},
      {"a name outside the list: never freed, not even with both",
       {holding(1, 3, 1, {{0, 8 * KiB}}), holding(1, 3, 1, {{0, 8 * KiB}})},
       {0, 0},
       {{{0, 1, OUT2}, 8 * KiB}},
       {true, true},
       0},
      {"one project alone, its store not listed",
       {holding(1, 2, 1, {{0, 8 * KiB}}), runs({{MiB, 4 * KiB}})},
       {0, 4 * KiB},
       {{{0, OUT2}, 8 * KiB}},
       {true, true},
       4 * KiB},
      {"two projects and the store: the store's bytes once",
       {holding(1, 3, 1, {{0, 8 * KiB}}), holding(1, 3, 1, {{0, 8 * KiB}}), holding(1, 3, 1, {{0, 8 * KiB}})},
       {0, 0, 0},
       {{{0, 1, 2}, 8 * KiB}},
       {true, true, true},
       8 * KiB},
      {"every name inside one target is its own",
       {holding(1, 2, 2, {{0, 8 * KiB}})},
       {8 * KiB},
       {},
       {true},
       8 * KiB},
      {"unreadable extents: placed by names, once",
       {holding(1, 2, 1, {}, 12 * KiB), holding(1, 2, 1, {}, 12 * KiB)},
       {0, 0},
       {{{0, 1}, 12 * KiB}},
       {true, true},
       12 * KiB},
      {"unreadable extents with a name outside",
       {holding(1, 3, 1, {}, 12 * KiB), holding(1, 3, 1, {}, 12 * KiB), runs({})},
       {0, 0, 0},
       {{{0, 1, OUT3}, 12 * KiB}},
       {true, true, true},
       0},
      {"unreadable extents, every name in one target",
       {holding(1, 2, 2, {}, 12 * KiB)},
       {12 * KiB},
       {},
       {true},
       12 * KiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Attribution a = combine(c.targets);
    EXPECT_EQ(a.exclusive, c.exclusive);
    EXPECT_EQ(sorted(a.shared), sorted(c.shared));
    // `pick` has one flag per target and none for the outside position, so an entry that lists it
    // cannot be fully selected and adds nothing.
    EXPECT_EQ(a.union_of(c.pick), c.freed);
  }
}

TEST(Combine, OutsideBytesAreThoseSharedWithAPositionPastTheList) {
  // File 1 has two of its three names in the list and file 2 one of its two, so both are held from
  // outside. The 8 KiB of file 1 is reported in full for each target holding it, not divided
  // between them.
  Attribution a = combine({holding(1, 3, 1, {{0, 8 * KiB}}), holding(1, 3, 1, {{0, 8 * KiB}}),
                           holding(2, 2, 1, {{MiB, 4 * KiB}})});
  EXPECT_EQ(a.outside_of(0), 8 * KiB);
  EXPECT_EQ(a.outside_of(1), 8 * KiB);
  EXPECT_EQ(a.outside_of(2), 4 * KiB);
  EXPECT_EQ(a.outside_of(3), 0u) << "no such target";
}

TEST(Combine, SaturatesTheCreditedBytes) {
  // The run alone covers `U64_MAX` bytes. Adding as many unresolved bytes would wrap around in
  // plain arithmetic; the total has to stay at the maximum.
  Attribution a = combine({runs({{0, U64_MAX}}, U64_MAX)});
  EXPECT_EQ(a.exclusive, std::vector<std::uint64_t>{U64_MAX});
}

// Byte by byte: which targets occupy each byte, against the sweep, on random small layouts.
TEST(Combine, AgreesWithCountingEveryByte) {
  // The fixed seed makes every run test the same layouts, so a failing round can be reproduced by
  // its number.
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = 1 + rng() % 4;
    std::vector<TargetExtents> targets(n);
    std::map<std::uint64_t, std::set<std::uint32_t>> owners;
    for (std::size_t t = 0; t < n; ++t) {
      targets[t].unresolved = rng() % 3;
      for (int k = rng() % 5; k > 0; --k) {
        // Starts below 64 and lengths below 16 crowd the ranges together, so overlaps within and
        // between targets are common. A length of 0 occurs too and must cover nothing.
        std::uint64_t start = rng() % 64, length = rng() % 16;
        targets[t].extents.emplace_back(start, length);
        for (std::uint64_t b = start; b < start + length; ++b)
          owners[b].insert(static_cast<std::uint32_t>(t));
      }
    }
    std::vector<std::uint64_t> exclusive(n);
    std::map<std::vector<std::uint32_t>, std::uint64_t> shared;
    for (std::size_t t = 0; t < n; ++t) exclusive[t] = targets[t].unresolved;
    // Bytes with one owner are exclusive, the others are grouped by their exact set of owners. A
    // set iterates in ascending order, which gives the owner lists the same form as those of
    // `combine`.
    for (const auto& [byte, who] : owners) {
      if (who.size() == 1)
        ++exclusive[*who.begin()];
      else
        ++shared[std::vector<std::uint32_t>(who.begin(), who.end())];
    }
    Attribution a = combine(targets);
    ASSERT_EQ(a.exclusive, exclusive) << "round " << round;
    // The map already iterates in the order that `sorted` produces, so only the result of
    // `combine` needs sorting.
    ASSERT_EQ(sorted(a.shared), Shared(shared.begin(), shared.end())) << "round " << round;
  }
}

// Whether this file system answers extent queries (ext4, btrfs, XFS do; tmpfs and overlay may
// not), so that assertions about real extents can be made.
bool extents_readable(const fs::path& dir) {
  const fs::path probe = dir / "probe";
  testing::write_bytes(probe, 8 * KiB);
  // Without the flush the data might still lack a device address, and a capable file system would
  // look unable to answer.
  testing::flush_file(probe);
  // Reads everything below `dir`, not just the probe, so files already there count towards the
  // answer.
  bool readable = !read_off_thread(dir).extents.empty();
  fs::remove(probe);
  return readable;
}

TEST(ReadTarget, AccountsForEveryAllocatedByteOfTheTreeOnce) {
  TempDir outside("outside");
  testing::write_bytes(outside / "big", 3 * MiB);
  TempDir tmp("extents");
  const fs::path root = tmp / "target";
  testing::write_bytes(root / "a.bin", MiB);
  testing::write_bytes(root / "deep/er/b.bin", 100 * KiB + 17);
  testing::write_file(root / "empty");
  // Both links lead to the 3 MiB file outside the root. Following either one would push the total
  // above `allocated`.
  fs::create_symlink(outside / "big", root / "link-to-file");
  fs::create_directory_symlink(outside.path(), root / "link-to-dir");
  // A sparse file: 10 MiB long, one 4 KiB block written in the middle.
  {
    int fd = ::open((root / "sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string block(4096, 's');
    // Only this block takes up space; the rest of the 10 MiB is a hole. Counting by file length
    // instead of by extents would give far too much.
    ASSERT_EQ(::pwrite(fd, block.data(), block.size(), 5 * MiB), 4096);
    ASSERT_EQ(::ftruncate(fd, 10 * MiB), 0);
    ::close(fd);
  }
  std::uint64_t allocated = 0;
  for (const char* name : {"a.bin", "deep/er/b.bin", "sparse"}) {
    testing::flush_file(root / name);
    allocated += testing::allocated_bytes(root / name);
  }

  TargetExtents t = read_off_thread(root);
  // Holds whether or not extents can be read, since bytes without a run are moved to `unresolved`
  // and not lost.
  EXPECT_EQ(extent_bytes(t) + t.unresolved, allocated);
  if (extents_readable(tmp.path())) {
    EXPECT_EQ(t.unresolved, 0u);
    // Three files have data and each yields at least one run. The exact number depends on how the
    // file system fragments them.
    EXPECT_GE(t.extents.size(), 3u);
  }
}

TEST(ReadTarget, AHardLinkInsideATargetCountsOnce) {
  TempDir tmp("extents");
  if (!extents_readable(tmp.path())) GTEST_SKIP() << "this file system answers no extent queries";
  const fs::path root = tmp / "target";
  testing::write_bytes(root / "one", 64 * KiB);
  testing::flush_file(root / "one");
  fs::create_hard_link(root / "one", root / "two");
  // The two names lead to the same blocks, and both lie inside the target. The file is therefore
  // exclusive, with its allocated size counted once and not twice.
  Attribution a = combine({read_off_thread(root)});
  EXPECT_EQ(a.exclusive, std::vector<std::uint64_t>{testing::allocated_bytes(root / "one")});
}

TEST(ReadTarget, NotesEachLinkedFileOnceWithTheNamesItHasInside) {
  TempDir tmp("extents");
  const fs::path root = tmp / "target";
  testing::write_bytes(root / "one", 64 * KiB);
  testing::write_bytes(root / "single", 8 * KiB);
  testing::flush_file(root / "one");
  fs::create_directories(root / "sub");
  fs::create_hard_link(root / "one", root / "sub/two");
  // This third name lies beside the root, not below it. It raises `nlink` to 3 while `names` stays
  // at 2, which is what marks the file as held from outside.
  fs::create_hard_link(root / "one", tmp / "elsewhere");
  TargetExtents t = read_off_thread(root);
  ASSERT_EQ(t.linked.size(), 1u);
  EXPECT_EQ(t.linked[0].nlink, 3u);
  EXPECT_EQ(t.linked[0].names, 2u);
  const std::uint64_t one = testing::allocated_bytes(root / "one");
  if (extents_readable(tmp.path())) {
    EXPECT_EQ(t.linked[0].unresolved, 0u);
    std::uint64_t linked = 0;
    // `first` and `count` are indexes into the target's own `extents`, so the record's runs can be
    // summed without picking up those of `single`.
    for (std::uint64_t k = t.linked[0].first; k < t.linked[0].first + t.linked[0].count; ++k) linked += t.extents[k].second;
    EXPECT_EQ(linked, one);
  } else {
    EXPECT_EQ(t.linked[0].unresolved, one);
    // The linked file's bytes are in its own record here. If they were also in the target's
    // `unresolved`, `combine` would credit them to the target as freeable.
    EXPECT_EQ(t.unresolved, testing::allocated_bytes(root / "single")) << "a linked file's bytes are not doubled";
  }
  Attribution a = combine({t});
  // Removing the target drops two of the three names, so only the bytes of `single` come free and
  // those of `one` are reported as outside.
  EXPECT_EQ(a.union_of({true}), testing::allocated_bytes(root / "single")) << "its third name keeps it";
  EXPECT_EQ(a.outside_of(0), one);
}

TEST(ReadTarget, ALinkAsTheRootIsNotFollowed) {
  TempDir tmp("extents");
  testing::write_bytes(tmp / "real/file", 64 * KiB);
  fs::create_directory_symlink(tmp / "real", tmp / "link");
  // Comparing with a default `TargetExtents` checks all three fields: no runs, no unresolved bytes
  // and no linked files.
  EXPECT_EQ(read_off_thread(tmp / "link"), TargetExtents{});
}

TEST(ReadTarget, AMissingOrEmptyRootGivesNothing) {
  TempDir tmp("extents");
  fs::create_directory(tmp / "empty");
  EXPECT_EQ(read_off_thread(tmp / "missing"), TargetExtents{});
  EXPECT_EQ(read_off_thread(tmp / "empty"), TargetExtents{});
}

TEST(ReadTarget, AFileThatCannotBeOpenedCountsItsAllocatedBytes) {
  TempDir tmp("extents");
  // Without extent queries the bytes of `open` would be unresolved as well, and the check that
  // only `secret` is would fail.
  if (!extents_readable(tmp.path())) GTEST_SKIP() << "this file system answers no extent queries";
  const fs::path root = tmp / "target";
  testing::write_bytes(root / "secret", 40 * KiB);
  testing::write_bytes(root / "open", 24 * KiB);
  testing::flush_file(root / "secret");
  testing::flush_file(root / "open");
  // Mode 0 stops the file from being opened, but its size can still be queried as long as the
  // directories above can be searched. The 0755 modes below allow that for another user.
  ASSERT_EQ(::chmod((root / "secret").c_str(), 0), 0);
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  const std::uint64_t secret = testing::allocated_bytes(root / "secret");
  const std::uint64_t open = testing::allocated_bytes(root / "open");

  // Root opens anything, so the file is unreadable only to an ordinary user.
  int status = testing::run_unprivileged([&] {
    // The codes tell the failures apart: 1 means the unresolved bytes are not exactly those of
    // `secret`, 2 that the runs do not add up to `open`.
    TargetExtents t = read_target(root);
    if (t.unresolved != secret) return 1;
    if (extent_bytes(t) != open) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace druvo
