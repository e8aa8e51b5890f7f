#include "core/cleaner.h"

#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/cache.h"
#include "core/os_error.h"
#include "core/saturating.h"
#include "core/simulators.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trees.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::ImmutableGuard;
using testing::TempDir;
using testing::write_bytes;
using testing::write_file;

bool exists_no_follow(const fs::path& p) { return fs::exists(fs::symlink_status(p)); }

// A target as the scan would hand it over: its size measured as the measurement counts it.
TargetDir scanned(const fs::path& path, TargetKind kind = TargetKind::Target) {
  TargetDir t{path, Timestamp::epoch(), testing::tree_bytes(path), kind};
  t.id = dir_id(path);
  return t;
}

// Writes a tree of known real sizes: two files at the top and `locked/keep` three levels down.
void make_sized_tree(const fs::path& root) {
  write_bytes(root / "big1", 256 * 1024);
  write_bytes(root / "big2", 128 * 1024);
  write_bytes(root / "deep" / "er" / "locked" / "keep", 64 * 1024);
}

// The look before removal of a clean whose scan root is `root`, the test's own folder: the guards
// are asked again, and find a reason to keep a target only where the test made one.
SecondLook look_under(const fs::path& root) {
  return SecondLook(GuardPlaces{{root}, std::nullopt, {}, ::geteuid()});
}

std::string describe(const Removal& r) {
  std::ostringstream out;
  if (std::holds_alternative<Removed>(r)) out << "Removed";
  if (const auto* p = std::get_if<Partial>(&r))
    out << "Partial{" << p->message << ", freed " << p->freed << ", remaining " << p->remaining << "}";
  if (const auto* f = std::get_if<Failed>(&r)) out << "Failed{" << f->message << "}";
  return out.str();
}

TEST(RemoveTarget, RemovesTheWholeTree) {
  TempDir tmp("clean");
  make_sized_tree(tmp / "target");
  TargetDir target = scanned(tmp / "target");

  EXPECT_EQ(remove_target(target, look_under(tmp.path())), Removal{Removed{}});
  EXPECT_FALSE(exists_no_follow(tmp / "target"));
}

TEST(RemoveTarget, RefusesAPathThatChangedSinceTheScan) {
  TempDir tmp("clean");
  write_file(tmp / "elsewhere" / "precious", "precious");
  write_file(tmp / "file", "file");
  fs::create_symlink(tmp / "elsewhere", tmp / "swapped");
  struct Case {
    const char* name;
    fs::path path;
    TargetKind kind;
  };
  for (const Case& c : {Case{"replaced by a symbolic link", tmp / "swapped", TargetKind::NodeModules},
                        Case{"link, toolchain kind", tmp / "swapped", TargetKind::Toolchain},
                        Case{"no longer there", tmp / "gone", TargetKind::Target},
                        Case{"became a file", tmp / "file", TargetKind::Build}}) {
    SCOPED_TRACE(c.name);
    TargetDir target{c.path, Timestamp::epoch(), 4096, c.kind};
    EXPECT_EQ(remove_target(target, look_under(tmp.path())), Removal{Failed{PATH_CHANGED}});
  }
  EXPECT_EQ(fs::read_symlink(tmp / "swapped"), tmp / "elsewhere");
  EXPECT_EQ(testing::read_file(tmp / "elsewhere" / "precious"), "precious");
  EXPECT_EQ(testing::read_file(tmp / "file"), "file");
}

// The name is the same, the folder is not: one moved aside and another, real folder put in its
// place (a link to one is caught by the same check). Only the identity tells them apart.
TEST(RemoveTarget, RefusesAnotherFolderPutInThePlaceOfTheScannedOne) {
  TempDir tmp("clean");
  write_file(tmp / "node_modules" / "pkg" / "index.js", "x");
  write_file(tmp / "precious" / "keep", "precious");
  for (TargetKind kind : {TargetKind::NodeModules, TargetKind::Toolchain}) {
    TargetDir target = scanned(tmp / "node_modules", kind);
    fs::rename(tmp / "node_modules", tmp / "aside");
    fs::rename(tmp / "precious", tmp / "node_modules");

    EXPECT_EQ(remove_target(target, look_under(tmp.path())), Removal{Failed{PATH_CHANGED}});
    EXPECT_EQ(testing::read_file(tmp / "node_modules" / "keep"), "precious");
    fs::rename(tmp / "node_modules", tmp / "precious");
    fs::rename(tmp / "aside", tmp / "node_modules");
  }
  // Without an identity from discovery nothing vouches for the folder.
  TargetDir unknown = scanned(tmp / "node_modules");
  unknown.id = {};
  EXPECT_EQ(remove_target(unknown, look_under(tmp.path())), Removal{Failed{PATH_CHANGED}});
  EXPECT_EQ(testing::read_file(tmp / "node_modules" / "pkg" / "index.js"), "x");
}

// The race of a folder above the target swapped for a link, made exact through the deleter's
// hook: the check before the attempt sees the real folder, the deleter's open of the parent path
// then follows the link to a look-alike tree outside every root. The look-alike survives and the
// target is refused untouched.
TEST(RemoveTarget, AParentSwappedForALinkJustBeforeTheDeleterOpensItIsRefused) {
  TempDir tmp("swap");
  fs::path app = tmp / "Develop" / "app";
  write_file(app / "node_modules" / "pkg" / "index.js", "ours");
  write_file(tmp / "outside" / "app" / "node_modules" / "precious", "theirs");
  TargetDir target = scanned(app / "node_modules", TargetKind::NodeModules);
  bool swapped = false;
  DeleteOptions seam;
  seam.before_parent_open = [&] {
    fs::rename(app, tmp / "Develop" / "app-aside");
    fs::create_directory_symlink(tmp / "outside" / "app", app);
    swapped = true;
  };

  EXPECT_EQ(remove_target(target, look_under(tmp.path()), seam), Removal{Failed{PATH_CHANGED}});
  ASSERT_TRUE(swapped);
  EXPECT_EQ(testing::read_file(tmp / "outside" / "app" / "node_modules" / "precious"), "theirs");
  EXPECT_EQ(testing::read_file(tmp / "Develop" / "app-aside" / "node_modules" / "pkg" / "index.js"), "ours");
}

bool on_ext4(const fs::path& p) {
  struct statfs st {};
  return ::statfs(p.c_str(), &st) == 0 && st.f_type == EXT4_SUPER_MAGIC;
}

// A target deleted and made again between the scan and the removal (a build that wiped and
// re-created it, a user who put something else there) is another folder, even where it got its
// predecessor's inode number back, as ext4 readily does.
TEST(RemoveTarget, AFolderDeletedAndMadeAgainSinceTheScanIsRefused) {
  TempDir tmp("recreated");
  const fs::path path = tmp / "target";
  bool same_inode = false;
  for (int attempt = 0; attempt < 20 && !same_inode; ++attempt) {
    SCOPED_TRACE(attempt);
    write_file(path / "debug" / "app", "built");
    TargetDir target = scanned(path);
    fs::remove_all(path);
    write_file(path / "notes.txt", "written by hand");
    same_inode = dir_id(path).ino == target.id.ino && dir_id(path).dev == target.id.dev;

    EXPECT_EQ(remove_target(target, look_under(tmp.path())), Removal{Failed{PATH_CHANGED}});
    EXPECT_EQ(testing::read_file(path / "notes.txt"), "written by hand");
    fs::remove_all(path);
  }
  if (on_ext4(tmp.path())) {
    EXPECT_TRUE(same_inode) << "ext4 gives a folder made at once the inode just freed";
  } else if (!same_inode) {
    std::printf("this file system never handed the freed inode back; only new inodes were refused\n");
  }
}

// The same between the check before the attempt and the deleter's own open: the deleter compares
// the whole identity of what it opened, not only device and inode.
TEST(RemoveTarget, AFolderMadeAgainJustBeforeTheDeleterOpensItIsRefused) {
  TempDir tmp("recreated-seam");
  const fs::path path = tmp / "target";
  write_file(path / "debug" / "app", "built");
  TargetDir target = scanned(path);
  DeleteOptions seam;
  seam.before_parent_open = [&] {
    fs::remove_all(path);
    write_file(path / "notes.txt", "written by hand");
  };

  EXPECT_EQ(remove_target(target, look_under(tmp.path()), seam), Removal{Failed{PATH_CHANGED}});
  EXPECT_EQ(testing::read_file(path / "notes.txt"), "written by hand");
}

// Device and inode alone would let a re-used inode through: a folder whose stamp differs from the
// scanned one is refused even when device and inode match, whichever stamp the file system keeps.
TEST(RemoveTarget, OnlyTheWholeIdentityVouchesForAFolder) {
  TempDir tmp("stamp");
  const fs::path path = tmp / "target";
  write_file(path / "f", "x");
  const DirId real = dir_id(path);
  ASSERT_TRUE(real.known());
  ASSERT_TRUE(real.birth || real.generation || real.change) << "no stamp at all on this file system";
  std::vector<DirId> impostors;
  if (real.birth) {
    DirId other = real;
    other.birth->nanos = (other.birth->nanos + 1) % 1'000'000'000;
    impostors.push_back(other);
  }
  if (real.generation) {
    DirId other = real;
    *other.generation += 1;
    impostors.push_back(other);
  }
  if (real.change) {
    DirId other = real;
    other.change->secs -= 1;
    impostors.push_back(other);
  }
  for (const DirId& id : impostors) {
    TargetDir target = scanned(path);
    target.id = id;
    EXPECT_EQ(remove_target(target, look_under(tmp.path())), Removal{Failed{PATH_CHANGED}});
    DeleteOptions checked;
    checked.root_id = id;
    TreeDelete done = delete_tree(path, checked);
    EXPECT_TRUE(done.root_changed);
    EXPECT_EQ(testing::read_file(path / "f"), "x");
  }
  TargetDir target = scanned(path);
  EXPECT_EQ(target.id, real);
  EXPECT_EQ(remove_target(target, look_under(tmp.path())), Removal{Removed{}});
}

// Root ignores file modes, so the entry that cannot be deleted is made immutable.
TEST(RemoveTarget, AFailurePartWayIsPartialWithTheBytesLeft) {
  TempDir tmp("partial");
  fs::path root = tmp / "target";
  make_sized_tree(root);
  ImmutableGuard guard(root / "deep" / "er" / "locked");
  if (!guard.active()) GTEST_SKIP() << "this file system or process cannot set the immutable attribute";
  TargetDir target = scanned(root);

  Removal outcome = remove_target(target, look_under(tmp.path()));

  const std::uint64_t left = testing::tree_bytes(root);
  ASSERT_GT(left, 0u);
  ASSERT_LT(left, target.size);
  // The message names the entry the delete stopped at, deep inside the target.
  const std::string at = " at " + (root / "deep/er/locked/keep").string();
  EXPECT_EQ(outcome, Removal(Partial{"Operation not permitted (os error 1)" + at, target.size - left, left}))
      << describe(outcome);
  EXPECT_FALSE(exists_no_follow(root / "big1"));
  EXPECT_TRUE(exists_no_follow(root / "deep" / "er" / "locked" / "keep"));
}

// The same failure for a user whom file modes do bind: a folder without write permission.
// The locked folder belongs to someone else, so its permissions are not the user's to mend.
TEST(RemoveTarget, AnotherUsersFolderWithoutWritePermissionIsPartialForAnOrdinaryUser) {
  TempDir tmp("perm");
  fs::path root = tmp / "target";
  make_sized_tree(root);
  auto ids = testing::unprivileged_ids();
  ASSERT_TRUE(ids);
  ::chmod(tmp.path().c_str(), 0755);
  ASSERT_EQ(::lchown(root.c_str(), ids->first, ids->second), 0);
  for (const auto& e : fs::recursive_directory_iterator(root))
    ASSERT_EQ(::lchown(e.path().c_str(), ids->first, ids->second), 0);
  ASSERT_EQ(::lchown((root / "deep" / "er" / "locked").c_str(), 0, 0), 0);
  ::chmod((root / "deep" / "er" / "locked").c_str(), 0555);
  TargetDir target = scanned(root);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  int status = testing::run_unprivileged([&] {
    std::string text = describe(remove_target(target, look_under(tmp.path())));
    return ::write(pipe_fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
  });
  ::close(pipe_fds[1]);
  char buf[512];
  ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
  ::close(pipe_fds[0]);
  ASSERT_EQ(status, 0);

  const std::uint64_t left = testing::tree_bytes(root);
  ASSERT_GT(left, 0u);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0),
            describe(Partial{"Permission denied (os error 13) at " + (root / "deep/er/locked/keep").string(),
                             target.size - left, left}));
}

TEST(RemoveTarget, AFailureBeforeAnythingWasDeletedIsFailed) {
  TempDir tmp("failed");
  fs::path root = tmp / "target";
  make_sized_tree(root);
  ImmutableGuard guard(root);  // not even the first file can go
  if (!guard.active()) GTEST_SKIP() << "this file system or process cannot set the immutable attribute";
  TargetDir target = scanned(root);

  Removal outcome = remove_target(target, look_under(tmp.path()));
  ASSERT_TRUE(std::holds_alternative<Failed>(outcome)) << describe(outcome);
  // Whichever entry was tried first is named.
  EXPECT_TRUE(std::get<Failed>(outcome).message.starts_with("Operation not permitted (os error 1) at " + root.string() + "/"))
      << describe(outcome);
  EXPECT_EQ(testing::tree_bytes(root), target.size);
}

TEST(RemoveTarget, ATargetOnAReadOnlyVolumeIsFailedWithTheSystemsError) {
  TempDir tmp("readonly");
  fs::create_directories(tmp / "mnt");
  testing::TmpfsMount mount(tmp / "mnt");
  if (!mount.active()) GTEST_SKIP() << "mounting needs root with CAP_SYS_ADMIN";
  make_sized_tree(tmp / "mnt" / "target");
  TargetDir target = scanned(tmp / "mnt" / "target");
  ASSERT_TRUE(mount.make_read_only());

  Removal outcome = remove_target(target, look_under(tmp / "mnt"));
  ASSERT_TRUE(std::holds_alternative<Failed>(outcome)) << describe(outcome);
  EXPECT_TRUE(
      std::get<Failed>(outcome).message.starts_with("Read-only file system (os error 30) at " + target.path.string() + "/"))
      << describe(outcome);
  EXPECT_EQ(testing::tree_bytes(target.path), target.size);
}

// The cache's one stored attribution is dropped by every forget, so it shows whether a removal
// touched the cache at all.
Fingerprint some_fingerprint() { return {{"/elsewhere/a", 1, 2}, {"/elsewhere/b", 3, 4}}; }

TEST(RemoveTarget, ARefusedTargetLeavesTheCacheAlone) {
  TempDir tmp("cache");
  cache::put_attribution(some_fingerprint(), Attribution{{1, 2}, {}});
  EXPECT_EQ(remove_target(TargetDir{tmp / "gone", Timestamp::epoch(), 10, TargetKind::Cache},
                          look_under(tmp.path())),
            Removal{Failed{PATH_CHANGED}});
  EXPECT_TRUE(cache::attribution_for(some_fingerprint()));

  write_file(tmp / "present" / "f", "x");
  EXPECT_EQ(remove_target(scanned(tmp / "present", TargetKind::Cache), look_under(tmp.path())),
            Removal{Removed{}});
  EXPECT_FALSE(cache::attribution_for(some_fingerprint()));
}

TEST(RemoveTarget, TheCacheForgetsATargetEvenWhenItsRemovalFails) {
  TempDir tmp("forget");
  fs::path root = tmp / "pip";
  make_sized_tree(root);
  ImmutableGuard guard(root);
  if (!guard.active()) GTEST_SKIP() << "this file system or process cannot set the immutable attribute";
  cache::put_measurement(root, TargetKind::Cache, 4242, Timestamp::now());
  ASSERT_TRUE(cache::measurement_of(root, TargetKind::Cache));

  Removal outcome = remove_target(scanned(root, TargetKind::Cache), look_under(tmp.path()));

  EXPECT_TRUE(std::holds_alternative<Failed>(outcome)) << describe(outcome);
  EXPECT_FALSE(cache::measurement_of(root, TargetKind::Cache));
}

// A toolchain is handed to rustup and never deleted by the cleaner itself.
TEST(RemoveTarget, AToolchainGoesToRustup) {
  TempDir tmp("toolchain");
  testing::ScopedEnv cargo("CARGO_HOME", (tmp / "cargo").string());
  testing::ScopedEnv rustup_home("RUSTUP_HOME", (tmp / "rustup").string());
  fs::path dir = tmp / "rustup" / "toolchains" / "nightly-2024-01-15-x86_64-unknown-linux-gnu";
  fs::path script = tmp / "cargo" / "bin" / "rustup";
  write_file(dir / "bin" / "rustc", "binary");
  struct Case {
    const char* name;
    std::string body;
    Removal expected;
    bool dir_left;
  };
  for (const Case& c : {
           Case{"succeeds", "rm -r \"$RUSTUP_HOME/toolchains/$4\"", Removed{}, false},
           Case{"fails and leaves it", "echo 'error: toolchain is in use' >&2; exit 1",
                Failed{"error: toolchain is in use"}, true},
           Case{"fails but it is gone anyway", "rm -r \"$RUSTUP_HOME/toolchains/$4\"; echo 'error: late' >&2; exit 1",
                Removed{}, false},
       }) {
    SCOPED_TRACE(c.name);
    write_file(dir / "bin" / "rustc", "binary");
    write_file(script, "#!/bin/sh\n[ \"$2\" = list ] && { ls \"$RUSTUP_HOME/toolchains\"; exit 0; }\n" + c.body + "\n");
    fs::permissions(script, fs::perms::owner_all);
    TargetDir target = scanned(dir, TargetKind::Toolchain);
    Removal outcome = remove_target(target, look_under(tmp.path()));
    EXPECT_EQ(outcome, c.expected) << describe(outcome);
    EXPECT_EQ(exists_no_follow(dir), c.dir_left);
  }
}

// A simulator device folder is handed to the simulator tool; where there is none (Linux), it
// stays untouched and the tool's failure is the message.
TEST(RemoveTarget, ASimulatorDeviceGoesToTheSimulatorTool) {
  fs::path home = std::getenv("HOME");
  fs::path dir = simulators::devices_folder(home) / "0C0D6C3E-9B0A-4F1E-8F5C-2B6E1F2A3B4C";
  write_file(dir / "data" / "file", "device");
  TargetDir target = scanned(dir, TargetKind::Simulator);

  Removal outcome = remove_target(target, look_under(home));

  const auto* failed = std::get_if<Failed>(&outcome);
  ASSERT_NE(failed, nullptr) << describe(outcome);
  EXPECT_EQ(failed->message, "No such file or directory (os error 2)");
  EXPECT_EQ(testing::read_file(dir / "data" / "file"), "device");
  fs::remove_all(simulators::devices_folder(home));
}

TEST(Settle, ClassifiesTheOutcomeOfAnAttempt) {
  TempDir tmp("settle");
  write_bytes(tmp / "left" / "f", 64 * 1024);
  const std::uint64_t left = testing::tree_bytes(tmp / "left");
  auto target = [&](const char* name, std::uint64_t size) {
    return TargetDir{tmp / name, Timestamp::epoch(), size, TargetKind::Target};
  };

  EXPECT_EQ(settle(target("left", left), Status::success()), Removal{Removed{}});
  EXPECT_EQ(settle(target("gone", 1000), fail("boom")), Removal{Removed{}});
  EXPECT_EQ(settle(target("left", left), fail("boom")), Removal{Failed{"boom"}});
  EXPECT_EQ(settle(target("left", left / 2), fail("grew")), Removal{Failed{"grew"}});
  EXPECT_EQ(settle(target("left", left + 100), fail("boom")), Removal(Partial{"boom", 100, left}));
}

// After a failed attempt only a path that is gone counts as removed; an error that hides what is
// left must not be reported as space given back.
TEST(Settle, AfterAFailureOnlyAGonePathCountsAsRemoved) {
  TempDir tmp("settle-errors");
  write_file(tmp / "file", "x");
  fs::create_symlink("loop", tmp / "loop");
  struct Case {
    const char* name;
    fs::path path;
    Removal expected;
  };
  for (const Case& c : {
           Case{"the path is gone", tmp / "gone", Removed{}},
           Case{"a parent is gone, a file in its place", tmp / "file" / "target", Removed{}},
           Case{"a link loop in its place", tmp / "loop", Failed{os_error_text(ELOOP)}},
           Case{"a name the system will not look up", tmp / std::string(300, 'n'), Failed{os_error_text(ENAMETOOLONG)}},
       }) {
    SCOPED_TRACE(c.name);
    Removal outcome = settle(TargetDir{c.path, Timestamp::epoch(), 4096, TargetKind::Target}, fail("boom"));
    EXPECT_EQ(outcome, c.expected) << describe(outcome);
  }
}

// The same for a folder the user may not look into: only an unprivileged user is refused.
TEST(Settle, APathThatCannotBeExaminedIsFailedForAnOrdinaryUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of the test's own user can always be searched by it";
  TempDir tmp("settle-perm");
  write_bytes(tmp / "closed" / "target" / "f", 4096);
  ::chmod(tmp.path().c_str(), 0755);
  fs::permissions(tmp / "closed", fs::perms::owner_all);  // root's, no search for others
  TargetDir target{tmp / "closed" / "target", Timestamp::epoch(), 4096, TargetKind::Target};

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  int status = testing::run_unprivileged([&] {
    std::string text = describe(settle(target, fail("boom")));
    return ::write(pipe_fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
  });
  ::close(pipe_fds[1]);
  char buf[512];
  ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
  ::close(pipe_fds[0]);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), describe(Failed{os_error_text(EACCES)}));
}

// Rust target folders under one parent can sit inside each other; removing the outer takes the
// inner along, which is a removal, not a changed path.
TEST(CleanAll, TargetsInsideOtherTargetsAreRemovedWithoutErrorsAndCountedOnce) {
  for (bool inner_first : {false, true}) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(std::string(inner_first ? "inner first" : "outer first") + ", round " + std::to_string(round));
      TempDir tmp("nested");
      fs::path outer = tmp / "ct" / "proj";
      fs::path inner = outer / "sub";
      fs::path innermost = inner / "deeper" / "t";
      write_bytes(outer / "debug" / "a", 64 * 1024);
      write_bytes(inner / "debug" / "b", 32 * 1024);
      write_bytes(innermost / "release" / "c", 16 * 1024);
      write_bytes(tmp / "other" / "debug" / "d", 8 * 1024);
      const std::uint64_t total = testing::tree_bytes(outer) + testing::tree_bytes(tmp / "other");
      // Sizes as the measurement publishes them: each without the targets nested in it.
      const std::uint64_t innermost_size = testing::tree_bytes(innermost);
      const std::uint64_t inner_size = testing::tree_bytes(inner) - innermost_size;
      const std::uint64_t outer_size = testing::tree_bytes(outer) - inner_size - innermost_size;
      std::vector<TargetDir> targets = {
          TargetDir{outer, Timestamp::epoch(), outer_size, TargetKind::Target},
          TargetDir{inner, Timestamp::epoch(), inner_size, TargetKind::Target},
          scanned(tmp / "other"),
          TargetDir{innermost, Timestamp::epoch(), innermost_size, TargetKind::Target},
      };
      for (TargetDir& t : targets) t.id = dir_id(t.path);  // as discovery identifies them
      if (inner_first) std::reverse(targets.begin(), targets.end());

      CleanResult result = clean_all(targets, look_under(tmp.path()));

      for (const CleanFailure& f : result.failures) ADD_FAILURE() << f.path << ": " << f.message;
      EXPECT_EQ(result.removed, 4u);
      EXPECT_EQ(result.freed, total);
      EXPECT_FALSE(exists_no_follow(outer));
      EXPECT_FALSE(exists_no_follow(tmp / "other"));
    }
  }
}

// Nesting forgives only what an enclosing removal took: targets gone before the batch began are
// still reported as changed.
TEST(CleanAll, NestedTargetsGoneBeforeTheBatchAreStillReportedAsChanged) {
  TempDir tmp("nested-gone");
  std::vector<TargetDir> targets = {TargetDir{tmp / "proj", Timestamp::epoch(), 10, TargetKind::Target},
                                    TargetDir{tmp / "proj" / "sub", Timestamp::epoch(), 20, TargetKind::Target}};
  CleanResult result = clean_all(targets, look_under(tmp.path()));
  EXPECT_EQ(result.removed, 0u);
  EXPECT_EQ(result.freed, 0u);
  ASSERT_EQ(result.failures.size(), 2u);
  EXPECT_EQ(result.failures[0].message, PATH_CHANGED);
  EXPECT_EQ(result.failures[1].message, PATH_CHANGED);
}

// Blocks each on_start until `expected` different threads have arrived, so that the test sees
// every worker the batch started (or times out when fewer exist).
class WorkerCensus {
 public:
  explicit WorkerCensus(std::size_t expected) : expected_(expected) {}
  void arrive() {
    std::unique_lock lock(mu_);
    threads_.insert(std::this_thread::get_id());
    cv_.notify_all();
    if (!cv_.wait_for(lock, std::chrono::seconds(20), [&] { return threads_.size() >= expected_; }))
      timed_out_ = true;
  }
  std::size_t count() {
    std::lock_guard lock(mu_);
    return threads_.size();
  }
  bool timed_out() {
    std::lock_guard lock(mu_);
    return timed_out_;
  }

 private:
  std::size_t expected_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<std::thread::id> threads_;
  bool timed_out_ = false;
};

std::vector<TargetDir> make_targets(const TempDir& tmp, int n) {
  std::vector<TargetDir> targets;
  for (int i = 0; i < n; ++i) {
    fs::path p = tmp / ("t" + std::to_string(i));
    write_bytes(p / "f", 4096);
    targets.push_back(scanned(p));
  }
  return targets;
}

TEST(RemoveTargets, RunsOneWorkerPerTargetUpToFourAndClaimsEachOnce) {
  for (int n : {1, 3, 4, 5, 9}) {
    SCOPED_TRACE(n);
    TempDir tmp("batch");
    std::vector<TargetDir> targets = make_targets(tmp, n);
    WorkerCensus census(static_cast<std::size_t>(std::min(n, 4)));
    std::mutex mu;
    std::vector<int> started(n, 0), done(n, 0);
    remove_targets(
        targets, look_under(tmp.path()),
        [&](std::size_t i) {
          {
            std::lock_guard lock(mu);
            ++started[i];
          }
          census.arrive();
        },
        [&](std::size_t i, Removal r) {
          std::lock_guard lock(mu);
          EXPECT_EQ(r, Removal{Removed{}});
          ++done[i];
        },
        [] { return false; });
    EXPECT_FALSE(census.timed_out());
    EXPECT_EQ(census.count(), static_cast<std::size_t>(std::min(n, 4)));
    EXPECT_THAT(started, ::testing::Each(1));
    EXPECT_THAT(done, ::testing::Each(1));
    for (const TargetDir& t : targets) EXPECT_FALSE(exists_no_follow(t.path));
  }
}

TEST(RemoveTargets, AnEmptyListStillStartsOneWorkerThatEndsAtOnce) {
  std::atomic<int> asked{0};
  std::thread::id asker;
  remove_targets(
      {}, look_under(fs::temp_directory_path()), [](std::size_t) { ADD_FAILURE() << "nothing to start"; },
      [](std::size_t, Removal) { ADD_FAILURE() << "nothing to report"; },
      [&] {
        asker = std::this_thread::get_id();
        ++asked;
        return false;
      });
  EXPECT_EQ(asked.load(), 1);
  EXPECT_NE(asker, std::this_thread::get_id());
}

TEST(RemoveTargets, AStopRequestLetsStartedTargetsFinishAndStartsNoOther) {
  TempDir tmp("stop");
  std::vector<TargetDir> targets = make_targets(tmp, 10);
  std::atomic<int> answers{0};
  std::atomic<int> started{0}, done{0};
  remove_targets(
      targets, look_under(tmp.path()), [&](std::size_t) { ++started; }, [&](std::size_t, Removal) { ++done; },
      // The first two questions are answered "go on", every later one "stop".
      [&] { return answers.fetch_add(1) >= 2; });
  EXPECT_EQ(started.load(), 2);
  EXPECT_EQ(done.load(), 2);
  int left = 0;
  for (const TargetDir& t : targets) left += exists_no_follow(t.path) ? 1 : 0;
  EXPECT_EQ(left, 8);
}

TEST(CleanAll, SumsRemovedTargetsAndListsFailures) {
  TempDir tmp("sum");
  std::vector<TargetDir> targets = make_targets(tmp, 3);
  fs::remove_all(targets[1].path);  // vanished since the scan
  CleanResult result = clean_all(targets, look_under(tmp.path()));
  EXPECT_EQ(result.removed, 2u);
  EXPECT_EQ(result.freed, targets[0].size + targets[2].size);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].path, targets[1].path);
  EXPECT_EQ(result.failures[0].message, PATH_CHANGED);
}

TEST(CleanAll, APartialCountsItsFreedBytesButIsNoRemoval) {
  TempDir tmp("mixed");
  std::vector<TargetDir> targets = make_targets(tmp, 1);
  fs::path root = tmp / "partial";
  make_sized_tree(root);
  ImmutableGuard guard(root / "deep" / "er" / "locked");
  if (!guard.active()) GTEST_SKIP() << "this file system or process cannot set the immutable attribute";
  targets.push_back(scanned(root));

  CleanResult result = clean_all(targets, look_under(tmp.path()));

  const std::uint64_t left = testing::tree_bytes(root);
  EXPECT_EQ(result.removed, 1u);
  EXPECT_EQ(result.freed, targets[0].size + (targets[1].size - left));
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0],
            (CleanFailure{root, "Operation not permitted (os error 1) at " + (root / "deep/er/locked/keep").string(), true}));
}

TEST(CleanAll, AnEmptyListGivesAnEmptyResult) {
  CleanResult result = clean_all({}, look_under(fs::temp_directory_path()));
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(result.freed, 0u);
  EXPECT_EQ(result.removed, 0u);
}

TEST(CleanResult, FreedBytesSaturate) {
  CleanResult result;
  TargetDir huge{"/x", Timestamp::epoch(), U64_MAX - 10, TargetKind::Target};
  result.add(huge, Removed{});
  result.add(huge, Partial{"m", 100, 1});
  EXPECT_EQ(result.freed, U64_MAX);
  EXPECT_EQ(result.removed, 1u);
  EXPECT_EQ(result.failures.size(), 1u);
}

TEST(CleanResult, ARemovedTargetFreesOnlyWhatHasNoNameOutside) {
  CleanResult result;
  TargetDir linked{"/p/node_modules", Timestamp::epoch(), 1000, TargetKind::NodeModules};
  linked.shared = 900;
  TargetDir odd{"/q", Timestamp::epoch(), 10, TargetKind::Target};
  odd.shared = 50;  // more than its size: frees nothing, never wraps
  result.add(linked, Removed{});
  result.add(odd, Removed{});
  EXPECT_EQ(result.freed, 100u);
  EXPECT_EQ(result.gone, (std::vector<fs::path>{"/p/node_modules", "/q"}));
}

TEST(VerifiedAge, IsNowMinusTheVerifiedTime) {
  const Timestamp now{1'700'000'000, 250'000'000};
  const TargetDir target{"/p/target", Timestamp::epoch(), 0, TargetKind::Target};
  auto age = [&](std::optional<Timestamp> stored) {
    VerifiedTimes verified;
    if (stored) verified[target.path] = *stored;
    return verified_age(target, verified, now);
  };
  EXPECT_EQ(age(std::nullopt), std::nullopt);
  EXPECT_EQ(age(now), (Duration{0, 0}));
  EXPECT_EQ(age(Timestamp{1'700'000'000 - 86'400, 750'000'000}), (Duration{86'399, 500'000'000}));
  EXPECT_EQ(age(Timestamp{1'700'000'000, 250'000'001}), std::nullopt);  // clock skew
  // Paths must match exactly: another spelling of the same folder has no verified time.
  VerifiedTimes other{{"/p/target/", now}};
  EXPECT_EQ(verified_age(target, other, now), std::nullopt);
}

TEST(CleanOld, RemovesOnlyTargetsWhoseVerifiedAgeReachesTheMaximum) {
  TempDir tmp("old");
  std::vector<TargetDir> targets = make_targets(tmp, 5);
  const Duration max_age = Duration::days(5);
  const Timestamp now = Timestamp::now();
  VerifiedTimes verified;
  verified[targets[0].path] = Timestamp{now.secs - 10 * 86'400, 0};      // old
  /* targets[1]: never measured, however old its own time */
  targets[1].modified = Timestamp::epoch();
  verified[targets[2].path] = Timestamp{now.secs + 86'400, 0};           // in the future
  verified[targets[3].path] = Timestamp{now.secs - 86'400, 0};           // young
  verified[targets[4].path] = Timestamp{now.secs - 5 * 86'400, now.nanos};  // exactly the maximum now

  CleanResult result = clean_old(targets, verified, max_age, look_under(tmp.path()));

  EXPECT_EQ(result.removed, 2u);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_FALSE(exists_no_follow(targets[0].path));
  EXPECT_TRUE(exists_no_follow(targets[1].path));
  EXPECT_TRUE(exists_no_follow(targets[2].path));
  EXPECT_TRUE(exists_no_follow(targets[3].path));
  EXPECT_FALSE(exists_no_follow(targets[4].path));
}

TEST(RemoveTarget, AMountPointIsRefusedNamingTheMount) {
  TempDir tmp("mountroot");
  write_file(tmp / "elsewhere" / "release.tar.gz", "precious");
  fs::create_directories(tmp / "proj" / "node_modules");
  testing::BindMount bind(tmp / "elsewhere", tmp / "proj" / "node_modules");
  if (!bind.active()) GTEST_SKIP() << "mounting needs root with CAP_SYS_ADMIN";
  TargetDir target = scanned(tmp / "proj" / "node_modules", TargetKind::NodeModules);

  Removal outcome = remove_target(target, look_under(tmp.path()));
  ASSERT_TRUE(std::holds_alternative<Failed>(outcome));
  EXPECT_THAT(std::get<Failed>(outcome).message, ::testing::StartsWith("is the mount point of "));
  EXPECT_EQ(testing::read_file(tmp / "elsewhere" / "release.tar.gz"), "precious");
}

// Root is never denied by file modes, so only the ownership check stands between it and another
// user's folder in a shared place.
TEST(RemoveTarget, AnotherUsersFolderIsRemovedOnlyWhenFoundUnderAScanRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root (CI runs as root)";
  auto nobody = testing::unprivileged_ids();
  ASSERT_TRUE(nobody);
  TempDir tmp("owner");
  fs::path theirs = tmp / "theirs-target";
  write_file(theirs / "release" / "app.tar.gz", "precious");
  ASSERT_EQ(::chown(theirs.c_str(), nobody->first, nobody->second), 0);
  TargetDir target = scanned(theirs, TargetKind::TmpTarget);

  EXPECT_EQ(remove_target(target, look_under(tmp.path())),
            Removal(Failed{"owned by another user (uid " + std::to_string(nobody->first) +
                           ") and outside the scan roots; nothing was removed"}));
  EXPECT_EQ(testing::read_file(theirs / "release" / "app.tar.gz"), "precious");

  target.under_scan_root = true;
  EXPECT_EQ(remove_target(target, look_under(tmp.path())), Removal(Removed{}));
  EXPECT_FALSE(fs::exists(theirs));
}

TEST(RemoveTarget, AnOrdinaryUserIsToldTheFolderIsNotTheirsInsteadOfPermissionDenied) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the removal as another user";
  TempDir tmp("notmine");
  ::chmod(tmp.path().c_str(), 0777);
  fs::path roots = tmp / "root-target";
  write_file(roots / "debug" / "keep", "precious");
  TargetDir target = scanned(roots, TargetKind::TmpTarget);
  int status = testing::run_unprivileged([&] {
    Removal outcome = remove_target(target, look_under(tmp.path()));
    const auto* failed = std::get_if<Failed>(&outcome);
    return failed && failed->message.starts_with("owned by another user (uid 0)") ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing::read_file(roots / "debug" / "keep"), "precious");
}

// A shell's `ulimit -n 32` leaves the deleters far fewer descriptors than four of them would hold
// on the way down deep trees; each holds fewer and re-opens what it closed, so every target goes.
// Run as an unprivileged user, which cannot lift the limit it was given.
TEST(CleanAll, RemovesFourTargetsTenThousandLevelsDeepUnderALimitOf32Descriptors) {
  testing::ScopedEnv in_memory("TMPDIR", testing::memory_tmp() ? std::optional(testing::memory_tmp()->string())
                                                                : std::nullopt);
  TempDir tmp("nofile");
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0777), 0);
  std::vector<fs::path> roots;
  for (int i = 0; i < 4; ++i) roots.push_back(tmp / ("t" + std::to_string(i)) / "target");

  int status = testing::run_unprivileged([&] {
    struct rlimit lim {32, 32};
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return 10;
    std::vector<TargetDir> targets;
    for (const fs::path& root : roots) {
      testing::make_deep_tree(root, 10'000);
      TargetDir t{root, Timestamp::epoch(), 1, TargetKind::Target};
      t.id = dir_id(root);
      targets.push_back(t);
    }
    CleanResult result = clean_all(targets, look_under(tmp.path()));
    for (const CleanFailure& f : result.failures) std::fprintf(stderr, "%s: %s\n", f.path.c_str(), f.message.c_str());
    return result.removed == 4 && result.failures.empty() ? 0 : 1;
  });

  EXPECT_EQ(status, 0);
  for (const fs::path& root : roots) EXPECT_FALSE(exists_no_follow(root)) << root;
}

}  // namespace
}  // namespace druvo
