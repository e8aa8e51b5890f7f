#include "core/delete_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/mounts.h"
#include "core/sizes.h"
#include "tests/support/btrfs_volume.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trees.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::ImmutableGuard;
using testing::TempDir;
using testing::write_file;

bool exists_no_follow(const fs::path& p) { return fs::exists(fs::symlink_status(p)); }

// A folder outside every target whose contents must survive whatever happens to the targets.
struct Canary {
  explicit Canary(const fs::path& dir) : dir(dir) {
    write_file(dir / "keep", "precious");
    write_file(dir / "sub" / "f", "precious");
    write_file(dir / "f0", "precious");
  }
  // Every file still there with its contents, and nothing added or taken away.
  void expect_intact() const {
    EXPECT_EQ(testing::read_file(dir / "keep"), "precious");
    EXPECT_EQ(testing::read_file(dir / "sub" / "f"), "precious");
    EXPECT_EQ(testing::read_file(dir / "f0"), "precious");
    EXPECT_EQ(testing::count_entries(dir), 4);
  }
  fs::path dir;
};

TEST(DeleteTree, RemovesEveryKindOfEntryAndLeavesWhatLinksPointTo) {
  TempDir tmp("del");
  Canary canary(tmp / "canary");
  write_file(tmp / "outside.txt", "outside");
  fs::path root = tmp / "target";
  write_file(root / "a.txt", "a");
  write_file(root / "deep" / "er" / "est" / "b.bin", std::string(100000, 'b'));
  fs::create_directories(root / "empty" / "nested");
  fs::create_symlink(canary.dir, root / "link-to-dir");
  fs::create_symlink(canary.dir, root / "deep" / "link-to-dir");
  fs::create_symlink(tmp / "outside.txt", root / "link-to-file");
  fs::create_symlink(tmp / "nowhere", root / "dangling");
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0644), 0);
  // Names a shell or a text-based walker would stumble over.
  write_file(root / "-rf", "x");
  write_file(root / "line\nbreak", "x");
  write_file(root / std::string("bad\xff\xfe utf8"), "x");
  write_file(root / "..." / "dots", "x");

  TreeDelete done = delete_tree(root);

  EXPECT_TRUE(done.ok()) << done.error;
  EXPECT_FALSE(done.root_changed);
  EXPECT_FALSE(exists_no_follow(root));
  canary.expect_intact();
  EXPECT_EQ(testing::read_file(tmp / "outside.txt"), "outside");
}

TEST(DeleteTree, AcceptsATrailingSlash) {
  TempDir tmp("del");
  write_file(tmp / "target" / "x" / "y", "y");
  EXPECT_TRUE(delete_tree((tmp / "target").string() + "/").ok());
  EXPECT_FALSE(exists_no_follow(tmp / "target"));
}

TEST(DeleteTree, RefusesARootThatIsNoDirectoryAndTouchesNothing) {
  TempDir tmp("del");
  Canary canary(tmp / "canary");
  write_file(tmp / "file", "file");
  fs::create_symlink(canary.dir, tmp / "link");
  struct Case {
    const char* name;
    fs::path root;
  };
  for (const Case& c : {Case{"symlink to a folder", tmp / "link"}, Case{"missing", tmp / "missing"},
                        Case{"regular file", tmp / "file"}, Case{"below a file", tmp / "file" / "x"}}) {
    SCOPED_TRACE(c.name);
    TreeDelete done = delete_tree(c.root);
    EXPECT_FALSE(done.ok());
    EXPECT_TRUE(done.root_changed) << done.error;
  }
  canary.expect_intact();
  EXPECT_EQ(fs::read_symlink(tmp / "link"), canary.dir);
  EXPECT_EQ(testing::read_file(tmp / "file"), "file");
}

TEST(DeleteTree, RefusesRootAndDotNames) {
  for (const char* root : {"/", ".", ".."}) {
    TreeDelete done = delete_tree(root);
    EXPECT_EQ(done.error, "Invalid argument (os error 22)") << root;
  }
}

// Where the huge trees and the many rounds of the race are built: memory when possible (see
// memory_tmp).
std::optional<std::string> huge_tree_tmp() {
  if (auto memory = testing::memory_tmp()) return memory->string();
  if (const char* t = std::getenv("TMPDIR")) return std::string(t);
  return std::nullopt;
}

// An attacker who can write inside the target keeps exchanging a folder of it with a symbolic
// link to a folder outside, hoping the delete resolves the link and empties the canary.
TEST(DeleteTree, FolderSwappedForLinkDuringDeleteNeverReachesOutside) {
  testing::ScopedEnv in_memory("TMPDIR", huge_tree_tmp());
  TempDir tmp("race");
  Canary canary(tmp / "canary");
  constexpr int ROUNDS = 3000;
  long swaps_total = 0;
  int stopped = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    fs::path root = tmp / ("t" + std::to_string(round));
    // The swapped folder holds entries with the canary's names.
    write_file(root / "d" / "keep", "target");
    write_file(root / "d" / "f0", "target");
    write_file(root / "d" / "sub" / "f", "target");
    write_file(root / "d" / "sub" / "g", "target");
    fs::create_symlink(canary.dir, root / "l");

    std::atomic<bool> finished{false};
    std::atomic<long> swaps{0};
    std::thread attacker([&] {
      fs::path d = root / "d", l = root / "l";
      while (!finished.load()) {
        if (::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, l.c_str(), RENAME_EXCHANGE) == 0) swaps.fetch_add(1);
        else if (errno == ENOENT) swaps.fetch_add(1);  // one side is gone already: keep trying
        std::this_thread::yield();
      }
    });
    while (swaps.load() == 0) std::this_thread::yield();  // the attack is under way
    // Every other round with the smallest descriptor bound, so ".." re-opens race too.
    DeleteOptions options;
    if (round % 2 == 1) options.max_open_dirs = 1;
    TreeDelete done = delete_tree(root, options);
    finished = true;
    attacker.join();
    swaps_total += swaps.load();
    if (!done.ok()) ++stopped;

    canary.expect_intact();
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "canary touched in round " << round << " (" << done.error << ")";
      return;
    }
    fs::remove_all(root);  // whatever the attack left; remove_all does not follow links
  }
  EXPECT_GT(swaps_total, ROUNDS);
  std::printf("race: %ld swaps, %d of %d deletes stopped by the attack\n", swaps_total, stopped, ROUNDS);
}

// A folder being deleted is moved out of the target while its ancestors' descriptors are closed:
// going back up through ".." would land in the folder it was moved to.
TEST(DeleteTree, StopsWhenAFolderWasMovedOutsideWhileItsParentWasClosed) {
  TempDir tmp("moved");
  Canary canary(tmp / "canary");
  fs::path root = tmp / "target";
  write_file(root / "a" / "b" / "c" / "f", "target");
  write_file(root / "a" / "keep", "target");

  DeleteOptions options;
  options.max_open_dirs = 1;  // every ancestor is closed on the way down
  bool moved = false;
  options.after_open = [&](std::size_t depth) {
    if (depth == 3 && !moved) {  // "c" is open; "b" and "a" are closed
      fs::rename(root / "a" / "b", canary.dir / "b");
      moved = true;
    }
  };
  TreeDelete done = delete_tree(root, options);

  ASSERT_TRUE(moved);
  EXPECT_EQ(done.error, MOVED_DURING_DELETE);
  EXPECT_EQ(done.failed_at, fs::path("a/b"));  // the folder whose way back up led elsewhere
  EXPECT_FALSE(done.root_changed);
  fs::remove_all(canary.dir / "b");  // what moved in, emptied or not
  canary.expect_intact();
  EXPECT_TRUE(fs::is_directory(root / "a"));
}

TEST(DeleteTree, DeletesATreeOneHundredThousandLevelsDeepWithFewDescriptors) {
  testing::ScopedEnv in_memory("TMPDIR", huge_tree_tmp());
  TempDir tmp("deep");
  fs::path root = tmp / "target";
  testing::make_deep_tree(root, 100'000);
  // The process's one mount table keeps its file open for good, to hear of changes: opened
  // before the count, it is not the deleter's.
  mounts::system_table();
  std::size_t before = testing::open_descriptor_count();
  std::size_t most = 0;
  std::size_t deepest = 0;
  DeleteOptions options;
  options.after_open = [&](std::size_t depth) {
    deepest = std::max(deepest, depth);
    if (depth % 997 == 0) most = std::max(most, testing::open_descriptor_count());
  };

  TreeDelete done = delete_tree(root, options);

  EXPECT_TRUE(done.ok()) << done.error;
  EXPECT_FALSE(exists_no_follow(root));
  EXPECT_EQ(deepest, 100'000u);
  // The directories held open, the root's parent, and one being re-opened.
  EXPECT_LE(most, before + options.max_open_dirs + 2);
  EXPECT_EQ(testing::open_descriptor_count(), before);
}

TEST(DeleteTree, DeletesAFolderOfOneHundredThousandEntries) {
  testing::ScopedEnv in_memory("TMPDIR", huge_tree_tmp());
  TempDir tmp("wide");
  fs::path root = tmp / "target";
  testing::make_wide_dir(root / "wide", 99'000, 1'000);
  ASSERT_EQ(testing::count_entries(root), 100'001);

  TreeDelete done = delete_tree(root);

  EXPECT_TRUE(done.ok()) << done.error;
  EXPECT_FALSE(exists_no_follow(root));
}

TEST(DeleteTree, BranchingTreeWithTheSmallestDescriptorBound) {
  TempDir tmp("bound");
  fs::path root = tmp / "target";
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k)
        write_file(root / ("a" + std::to_string(i)) / ("b" + std::to_string(j)) / ("c" + std::to_string(k)) / "f",
                   "x");
  DeleteOptions options;
  options.max_open_dirs = 1;
  TreeDelete done = delete_tree(root, options);
  EXPECT_TRUE(done.ok()) << done.error;
  EXPECT_FALSE(exists_no_follow(root));
}

// Root is never refused by file modes; an immutable entry is the one thing it cannot unlink.
TEST(DeleteTree, AnImmutableFileStopsTheDeleteWithTheSystemsError) {
  TempDir tmp("immutable");
  fs::path root = tmp / "target";
  write_file(root / "a" / "b" / "locked", "locked");
  write_file(root / "z" / "gone", "gone");
  ImmutableGuard guard(root / "a" / "b" / "locked");
  if (!guard.active()) GTEST_SKIP() << "this file system or process cannot set the immutable attribute";

  TreeDelete done = delete_tree(root);

  EXPECT_EQ(done.error, "Operation not permitted (os error 1)");
  EXPECT_EQ(done.failed_at, fs::path("a/b/locked"));
  EXPECT_FALSE(done.root_changed);
  EXPECT_EQ(testing::read_file(root / "a" / "b" / "locked"), "locked");
}

// A folder without write permission that belongs to someone else, for a user that file modes do
// bind: its permissions are not the user's to change, so the delete stops there.
TEST(DeleteTree, AnotherUsersFolderWithoutWritePermissionStopsTheDeleteForAnOrdinaryUser) {
  TempDir tmp("perm");
  fs::path root = tmp / "target";
  write_file(root / "a" / "locked" / "f1", "x");
  write_file(root / "a" / "locked" / "f2", "x");
  write_file(root / "open" / "f", "x");
  auto ids = testing::unprivileged_ids();
  ASSERT_TRUE(ids);
  ::chmod(tmp.path().c_str(), 0755);
  for (const auto& e : fs::recursive_directory_iterator(root))
    ASSERT_EQ(::lchown(e.path().c_str(), ids->first, ids->second), 0);
  ASSERT_EQ(::lchown(root.c_str(), ids->first, ids->second), 0);
  ASSERT_EQ(::lchown((root / "a" / "locked").c_str(), 0, 0), 0);
  ::chmod((root / "a" / "locked").c_str(), 0555);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  int status = testing::run_unprivileged([&] {
    TreeDelete done = delete_tree(root);
    std::string error = done.error + " at " + done.failed_at.string();
    return ::write(pipe_fds[1], error.data(), error.size()) == static_cast<ssize_t>(error.size()) ? 0 : 1;
  });
  ::close(pipe_fds[1]);
  char buf[256];
  ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
  ::close(pipe_fds[0]);
  ASSERT_EQ(status, 0);
  // The entry the delete stopped at is named, not only the target: the folder's first file.
  EXPECT_THAT(std::string(buf, n > 0 ? n : 0),
              ::testing::AnyOf("Permission denied (os error 13) at a/locked/f1", "Permission denied (os error 13) at a/locked/f2"));
  EXPECT_TRUE(fs::exists(root / "a" / "locked" / "f1"));
  EXPECT_TRUE(fs::exists(root / "a" / "locked" / "f2"));
  EXPECT_EQ(fs::status(root / "a" / "locked").permissions(), static_cast<fs::perms>(0555));
}

// Gives `path` and everything below it (links themselves, never their targets) to `ids`.
void give_tree(const fs::path& path, std::pair<uid_t, gid_t> ids) {
  ASSERT_EQ(::lchown(path.c_str(), ids.first, ids.second), 0);
  for (const auto& e : fs::recursive_directory_iterator(path))
    ASSERT_EQ(::lchown(e.path().c_str(), ids.first, ids.second), 0);
}

// Folders 0555 and files 0444 below `dir`, as Go leaves an extracted module; links untouched.
void make_read_only(const fs::path& dir) {
  std::vector<fs::path> dirs{dir};
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_symlink()) continue;
    if (e.is_directory()) dirs.push_back(e.path());
    else ASSERT_EQ(::chmod(e.path().c_str(), 0444), 0);
  }
  for (const fs::path& d : dirs) ASSERT_EQ(::chmod(d.c_str(), 0555), 0);
}

// Runs delete_tree(root) as the unprivileged user and returns its error text.
std::string delete_as_user(const fs::path& root) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  int status = testing::run_unprivileged([&] {
    std::string error = delete_tree(root).error;
    return ::write(pipe_fds[1], error.data(), error.size()) == static_cast<ssize_t>(error.size()) ? 0 : 1;
  });
  ::close(pipe_fds[1]);
  char buf[256];
  ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
  ::close(pipe_fds[0]);
  EXPECT_EQ(status, 0);
  return std::string(buf, n > 0 ? n : 0);
}

// Go's module cache: every extracted module read-only, the download cache beside it writable.
// The user owns it all, so removal gives the folders write permission and goes through; a link
// inside to a read-only folder of the user's elsewhere is removed as a link, its target untouched.
TEST(DeleteTree, AnOrdinaryUserRemovesAReadOnlyGoModuleCacheCompletely) {
  TempDir tmp("gomod");
  auto ids = testing::unprivileged_ids();
  ASSERT_TRUE(ids);
  ::chmod(tmp.path().c_str(), 0755);
  fs::path mod = tmp / "go/pkg/mod";
  const fs::path module = mod / "golang.org/x/text@v0.14.0";
  write_file(module / "go.mod", "module golang.org/x/text\n");
  write_file(module / "LICENSE", "license");
  write_file(module / "unicode/norm/normalize.go", "package norm\n");
  write_file(mod / "github.com/google/uuid@v1.6.0/uuid.go", "package uuid\n");
  write_file(mod / "cache/download/golang.org/x/text/@v/v0.14.0.zip", "zip");
  write_file(mod / "cache/download/golang.org/x/text/@v/v0.14.0.mod", "module golang.org/x/text\n");
  Canary canary(tmp / "canary");
  fs::create_symlink(tmp / "canary", module / "unicode/linked");
  give_tree(tmp / "go", *ids);
  give_tree(canary.dir, *ids);
  make_read_only(module);
  make_read_only(mod / "github.com");
  make_read_only(canary.dir);

  EXPECT_EQ(delete_as_user(mod), "");

  EXPECT_FALSE(exists_no_follow(mod));
  EXPECT_TRUE(fs::is_directory(tmp / "go/pkg"));
  canary.expect_intact();
  EXPECT_EQ(fs::status(canary.dir).permissions(), static_cast<fs::perms>(0555));
  EXPECT_EQ(fs::status(canary.dir / "sub").permissions(), static_cast<fs::perms>(0555));
  EXPECT_EQ(fs::status(canary.dir / "keep").permissions(), static_cast<fs::perms>(0444));
}

// The folder that holds the target is outside it: even when the user owns it, a lack of write
// permission there is reported, never mended.
TEST(DeleteTree, TheFolderHoldingTheTargetKeepsItsPermissions) {
  TempDir tmp("roparent");
  auto ids = testing::unprivileged_ids();
  ASSERT_TRUE(ids);
  ::chmod(tmp.path().c_str(), 0755);
  fs::path holder = tmp / "holder";
  write_file(holder / "target" / "sub" / "f", "x");
  give_tree(holder, *ids);
  make_read_only(holder / "target");
  ASSERT_EQ(::chmod(holder.c_str(), 0555), 0);

  EXPECT_EQ(delete_as_user(holder / "target"), "Permission denied (os error 13)");

  EXPECT_TRUE(fs::is_directory(holder / "target"));
  EXPECT_TRUE(fs::is_empty(holder / "target"));
  EXPECT_EQ(fs::status(holder).permissions(), static_cast<fs::perms>(0555));
}

TEST(DeleteTree, NeverEntersAFolderBindMountedInside) {
  TempDir tmp("bind");
  Canary canary(tmp / "canary");
  fs::path root = tmp / "target";
  fs::create_directories(root / "bound");
  testing::BindMount bind(canary.dir, root / "bound");
  if (!bind.active()) GTEST_SKIP() << "mounting needs root with CAP_SYS_ADMIN";

  TreeDelete done = delete_tree(root);

  EXPECT_EQ(done.error, "Device or resource busy (os error 16)");
  EXPECT_EQ(done.failed_at, fs::path("bound"));
  canary.expect_intact();
}

// Kernels before 5.8 do not report mount roots, and a bind mount of the same file system has
// the device number of the folders around it: the mount table is what tells it there.
TEST(DeleteTree, OnAnOlderKernelABindMountInsideIsStillNeitherEnteredNorCounted) {
  TempDir tmp("oldbind");
  Canary canary(tmp / "theirs/canary");
  testing::write_bytes(tmp / "theirs/big", 1 << 20);
  fs::path root = tmp / "target";
  write_file(root / "own", "own");
  fs::create_directories(root / "deep/bound");
  testing::BindMount bind(tmp / "theirs", root / "deep/bound");
  if (!bind.active()) GTEST_SKIP() << "mounting needs root with CAP_SYS_ADMIN";
  mounts::pretend_older_kernel(true);

  auto [bytes, time] = measure_dir_with_modified(root);
  EXPECT_LT(bytes, 1u << 20) << "what is mounted inside is not counted";
  TreeDelete done = delete_tree(root);

  mounts::pretend_older_kernel(false);
  EXPECT_EQ(done.error, "Device or resource busy (os error 16)");
  EXPECT_EQ(done.failed_at, fs::path("deep/bound"));
  EXPECT_FALSE(fs::exists(root / "own"));
  canary.expect_intact();
  EXPECT_TRUE(fs::exists(tmp / "theirs/big"));
}

// A btrfs subvolume is no mount, but it is another device: removal stops at it and says why, and
// a target that is one itself is refused whole.
TEST(DeleteTree, NeverCrossesIntoABtrfsSubvolume) {
  testing::BtrfsVolume volume;
  if (volume.skip_reason()) GTEST_SKIP() << "no btrfs volume: " << *volume.skip_reason();
  std::optional<fs::path> btrfs = testing::find_tool("btrfs");
  ASSERT_TRUE(btrfs) << "btrfs-progs installs mkfs.btrfs and btrfs together";
  fs::create_directories(volume / "p/target");
  write_file(volume / "p/target/own", "own");
  auto subvolume = [&](const fs::path& at) {
    std::string cmd = btrfs->string() + " subvolume create '" + at.string() + "' >/dev/null";
    return std::system(cmd.c_str()) == 0;
  };
  ASSERT_TRUE(subvolume(volume / "p/target/sub"));
  write_file(volume / "p/target/sub/theirs", "theirs");
  ASSERT_TRUE(subvolume(volume / "q"));

  TreeDelete done = delete_tree(volume / "p/target");
  EXPECT_EQ(done.error, OTHER_DEVICE);
  EXPECT_EQ(done.failed_at, fs::path("sub"));
  EXPECT_EQ(testing::read_file(volume / "p/target/sub/theirs"), "theirs");
  EXPECT_FALSE(fs::exists(volume / "p/target/own"));

  TreeDelete whole = delete_tree(volume / "q");
  EXPECT_EQ(whole.error, std::string(OTHER_DEVICE) + "; nothing was removed");
  EXPECT_TRUE(fs::is_directory(volume / "q"));
}

TEST(DeleteTree, NeverEntersAnotherFileSystemMountedInside) {
  TempDir tmp("mount");
  fs::path root = tmp / "target";
  fs::create_directories(root / "mnt");
  testing::TmpfsMount mount(root / "mnt");
  if (!mount.active()) GTEST_SKIP() << "mounting needs root with CAP_SYS_ADMIN";
  write_file(root / "mnt" / "theirs", "theirs");

  TreeDelete done = delete_tree(root);

  EXPECT_EQ(done.error, "Device or resource busy (os error 16)");
  EXPECT_EQ(done.failed_at, fs::path("mnt"));
  EXPECT_EQ(testing::read_file(root / "mnt" / "theirs"), "theirs");
}

TEST(DeleteTree, RefusesATargetThatIsItselfAMountPoint) {
  TempDir tmp("rootmount");
  Canary canary(tmp / "canary");
  fs::create_directories(tmp / "proj/node_modules");
  fs::create_directories(tmp / "proj/target");
  testing::BindMount bind(canary.dir, tmp / "proj/node_modules");
  if (!bind.active()) GTEST_SKIP() << "mounting needs root with CAP_SYS_ADMIN";
  testing::TmpfsMount disk(tmp / "proj/target");
  ASSERT_TRUE(disk.active());
  write_file(tmp / "proj/target/theirs", "theirs");

  TreeDelete bound = delete_tree(tmp / "proj/node_modules");
  EXPECT_TRUE(bound.error.starts_with("is the mount point of ")) << bound.error;
  EXPECT_NE(bound.error.find("canary ("), std::string::npos) << "names the folder mounted there: " << bound.error;
  EXPECT_FALSE(bound.root_changed);
  canary.expect_intact();

  TreeDelete other = delete_tree(tmp / "proj/target");
  EXPECT_EQ(other.error, "is the mount point of druvo-test (tmpfs); nothing was removed");
  EXPECT_EQ(testing::read_file(tmp / "proj/target/theirs"), "theirs");
}

}  // namespace
}  // namespace druvo
