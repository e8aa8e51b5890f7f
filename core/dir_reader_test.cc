/*
 * Checks the reading of one directory and the measuring of a whole tree against real files, links,
 * a pipe and mounts made in a temporary folder. The portable reader is held to the bulk reader's
 * answers field by field, and then to sizes taken from the entries themselves. The fallback
 * measurement is compared with figures that the test helpers work out separately, so an error
 * shared by both readers would still show. Tests that need another user or a mount go through
 * helpers, and the mounting ones skip themselves where mounting is not possible.
 */
#include "core/dir_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/bulk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/size_trees.h"
#include "tests/support/trees.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::allocated;
using testing::TempDir;

// A small tree with every kind of entry the readers must tell apart.
void build_mixed(const fs::path& root) {
  testing::write_bytes(root / "a.bin", 20000);
  testing::write_bytes(root / "sub" / "b.bin", 7000);
  testing::write_bytes(root / "sub" / "deeper" / "c.bin", 30000);
  fs::create_directory(root / "empty");
  fs::create_symlink("a.bin", root / "link");
  // With a second name, a.bin has a link count of 2, so the readers report it under `linked` both
  // in the root and in sub.
  fs::create_hard_link(root / "a.bin", root / "sub" / "hard");
  ::mkfifo((root / "fifo").c_str(), 0644);
  testing::set_mtime(root / "sub" / "b.bin", 1'900'000'000);
}

// Takes its list by value, so the caller's stays as read; the two readers may list the same
// folders in different orders.
std::vector<fs::path> sorted(std::vector<fs::path> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(PortableReader, AgreesWithTheFastReader) {
  TempDir tmp;
  build_mixed(tmp / "r");
  for (const fs::path& dir : {tmp / "r", tmp / "r" / "sub", tmp / "r" / "empty"}) {
    auto fast = bulk::read_dir(dir, bulk::BUFFER_SIZE);
    // Fatal on purpose: the comparisons below dereference `fast`.
    ASSERT_TRUE(fast) << dir;
    Found slow = sizes::read_dir_portable(dir);
    EXPECT_FALSE(slow.failed);
    EXPECT_EQ(slow.bytes, fast->bytes) << dir;
    EXPECT_EQ(slow.linked.size(), fast->linked.size()) << dir;
    EXPECT_EQ(sorted(slow.subdirs), sorted(fast->subdirs)) << dir;
    EXPECT_EQ(slow.modified, fast->modified) << dir;
    EXPECT_EQ(slow.content_modified, fast->content_modified) << dir;
  }
  // In the top folder, sub and empty go to `subdirs` and a.bin goes to `linked`, which leaves the
  // pipe's blocks as the expected `bytes`.
  Found top = sizes::read_dir_portable(tmp / "r");
  // a.bin has a second name in sub/: it is handed over apart, for the walk to count once.
  EXPECT_EQ(top.bytes, allocated(tmp / "r" / "fifo"));
  // Must stop the test when it fails, because the next lines index the first element.
  ASSERT_EQ(top.linked.size(), 1u);
  EXPECT_EQ(top.linked[0].bytes, allocated(tmp / "r" / "a.bin"));
  EXPECT_EQ(top.linked[0].ino, bulk::read_dir(tmp / "r", bulk::BUFFER_SIZE)->linked.at(0).ino);
}

TEST(AllocatedBytes, ImpossibleBlockCountsCountAsTheLargestValue) {
  // A block is 512 = 2^9 bytes, so 2^55 blocks make 2^64 bytes, one more than 64 bits can hold.
  // One block fewer gives 2^64 - 512, which still fits and must come out exact.
  constexpr std::uint64_t limit = std::uint64_t{1} << 55;
  EXPECT_EQ(allocated_bytes(0), 0u);
  EXPECT_EQ(allocated_bytes(8), 4096u);
  EXPECT_EQ(allocated_bytes(limit - 1), (limit - 1) * 512);
  EXPECT_EQ(allocated_bytes(limit), U64_MAX);
  EXPECT_EQ(allocated_bytes(U64_MAX), U64_MAX);
}

TEST(PortableReader, FollowsALinkOnlyWhenAllowed) {
  TempDir tmp;
  testing::write_bytes(tmp / "real" / "f", 5000);
  fs::create_directory_symlink(tmp / "real", tmp / "link");
  Found through = sizes::read_dir(tmp / "link", true);
  EXPECT_FALSE(through.failed);
  EXPECT_EQ(through.bytes, allocated(tmp / "real" / "f"));
  EXPECT_EQ(through.subdirs, std::vector<fs::path>{}) << "the link's target has no sub-directory";

  // A refused link must look like a failed read, with no bytes and no time, not like an empty
  // folder.
  Found refused = sizes::read_dir(tmp / "link", false);
  EXPECT_TRUE(refused.failed);
  EXPECT_EQ(refused.bytes, 0u);
  EXPECT_EQ(refused.modified, std::nullopt);
}

TEST(PortableReader, MissingOrNonDirectoryFails) {
  TempDir tmp;
  testing::write_file(tmp / "file", "x");
  for (const fs::path& p : {tmp / "missing", tmp / "file"}) {
    Found f = sizes::read_dir(p);
    EXPECT_TRUE(f.failed) << p;
    EXPECT_TRUE(f.subdirs.empty());
    EXPECT_EQ(f.modified, std::nullopt);
  }
}

TEST(PortableReader, UnreadableDirectoryFailsForAnOrdinaryUser) {
  TempDir tmp;
  ::chmod(tmp.path().c_str(), 0755);
  // The temporary folder was opened to others first, so that the failure comes from the mode of
  // `locked` and not from a parent that cannot be entered. The file is written before that mode is
  // taken away.
  testing::write_bytes(tmp / "locked" / "f", 100);
  ::chmod((tmp / "locked").c_str(), 0);
  fs::path locked = tmp / "locked";
  // The checks are folded into one number, 0 when they hold, which comes back as the status.
  int status = testing::run_unprivileged([&] {
    Found f = sizes::read_dir(locked);
    return f.failed && f.bytes == 0 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(Fallback, CountsEveryEntryWithoutFollowingLinksBelowTheRoot) {
  TempDir tmp;
  build_mixed(tmp / "r");
  testing::write_bytes(tmp / "big" / "huge.bin", 400000);
  // The link is made before figures() runs, so the expected values cover the link itself too.
  fs::create_directory_symlink(tmp / "big", tmp / "r" / "to-big");
  auto expected = testing::figures(tmp / "r");

  auto [bytes, time] = dir_measurement_fallback(tmp / "r");
  // figures() counts a file at each of its names; the fallback counts a.bin (two names) once.
  EXPECT_EQ(bytes, expected.all_bytes - allocated(tmp / "r" / "a.bin"));
  EXPECT_EQ(time, expected.newest);
  // The files in r hold about 57,000 bytes against 400,000 behind the link, so following it would
  // break this bound.
  EXPECT_LT(bytes, allocated(tmp / "big" / "huge.bin"));
}

// Removal never enters a mount inside a target; neither reader counts or lists what is mounted.
TEST(Fallback, BothReadersLeaveOutWhatIsMountedInside) {
  TempDir tmp;
  testing::write_bytes(tmp / "r" / "own.bin", 20000);
  fs::create_directories(tmp / "r" / "disk");
  fs::create_directories(tmp / "r" / "bound");
  testing::write_bytes(tmp / "elsewhere" / "theirs.bin", 300000);
  // Measured while disk and bound are still plain empty folders, so their own blocks are in
  // `before`. Their sizes are also taken now, because once something is mounted there the same
  // paths show the mounted root instead.
  std::uint64_t before = dir_measurement_fallback(tmp / "r").first;
  std::uint64_t mount_points = allocated(tmp / "r" / "disk") + allocated(tmp / "r" / "bound");

  // Declared after `tmp`, the mounts are destroyed before it.
  testing::TmpfsMount disk(tmp / "r" / "disk");
  if (!disk.active()) GTEST_SKIP() << "mounting needs root with CAP_SYS_ADMIN";
  testing::BindMount bound(tmp / "elsewhere", tmp / "r" / "bound");
  ASSERT_TRUE(bound.active());
  // Written after mounting, so the file lands on the mounted file system and must not be counted.
  testing::write_bytes(tmp / "r" / "disk" / "deep" / "inside.bin", 100000);

  EXPECT_EQ(dir_measurement_fallback(tmp / "r").first, before - mount_points);
  Found portable = sizes::read_dir_portable(tmp / "r");
  EXPECT_FALSE(portable.failed);
  EXPECT_TRUE(portable.subdirs.empty());
  EXPECT_EQ(portable.bytes, allocated(tmp / "r" / "own.bin"));
}

TEST(Fallback, FollowsALinkAtTheRoot) {
  TempDir tmp;
  build_mixed(tmp / "r");
  fs::create_directory_symlink(tmp / "r", tmp / "root-link");
  auto expected = testing::figures(tmp / "r");
  auto [bytes, time] = dir_measurement_fallback(tmp / "root-link");
  EXPECT_EQ(bytes, expected.all_bytes - allocated(tmp / "r" / "a.bin"));
  EXPECT_EQ(time, expected.newest);
}

TEST(Fallback, MissingRootAndFileRoot) {
  TempDir tmp;
  testing::write_bytes(tmp / "file", 9000);
  // A missing root gives zero bytes and no time; a file as root is measured as itself.
  EXPECT_EQ(dir_measurement_fallback(tmp / "missing"), (std::pair<std::uint64_t, std::optional<Timestamp>>{0, {}}));
  auto [bytes, time] = dir_measurement_fallback(tmp / "file");
  EXPECT_EQ(bytes, allocated(tmp / "file"));
  EXPECT_EQ(time, testing::mtime(tmp / "file"));
}

TEST(Fallback, AnUnreadableSubtreeEndsTheWalkWithoutATime) {
  TempDir tmp;
  ::chmod(tmp.path().c_str(), 0755);
  testing::write_bytes(tmp / "r" / "locked" / "f", 100);
  ::chmod((tmp / "r" / "locked").c_str(), 0);
  fs::path root = tmp / "r";
  // What can still be counted is the two folders' own blocks; the file inside `locked` stays out
  // of reach. The missing time marks the figure as incomplete.
  std::uint64_t at_least = allocated(root) + allocated(root / "locked");
  int status = testing::run_unprivileged([&] {
    auto [bytes, time] = dir_measurement_fallback(root);
    return !time && bytes == at_least ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// Paths of this tree are far beyond PATH_MAX and a recursive walk would need 100,000 frames.
TEST(Fallback, MeasuresATreeAHundredThousandLevelsDeep) {
  TempDir tmp;
  testing::ScratchTmpfs scratch(tmp / "mnt");
  if (!scratch.mounted()) GTEST_SKIP() << "needs root to mount a scratch tmpfs for 100,000 folders";
  // The builder returns the expected figures as it makes the chain, so no second walk of the deep
  // tree is needed.
  auto [expected_bytes, expected_time] = testing::make_deep_chain(tmp / "mnt", 100'000);
  // Without this, a chain that was never built could pass by comparing 0 with 0.
  ASSERT_GT(expected_bytes, 0u);
  auto [bytes, time] = dir_measurement_fallback(tmp / "mnt");
  EXPECT_EQ(bytes, expected_bytes);
  EXPECT_EQ(time, expected_time);
}

}  // namespace
}  // namespace druvo
