#include "core/second_look.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "core/cache.h"
#include "core/cleaner.h"
#include "core/mounts.h"
#include "tests/support/git_repo.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trees.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_bytes;
using testing::write_file;

// A home with a scan root holding one Rust project, and a cache outside every root, as a scan
// left them: both targets identified and offered. What changes afterwards is each test's.
struct Scanned {
  TempDir dir{"second-look"};
  fs::path home = dir / "home";
  fs::path root = home / "dev";
  fs::path project = root / "proj";
  TargetDir target;                                   // proj/target, under the scan root
  TargetDir cache;                                    // ~/.cache/pip, under no root
  GuardPlaces places{{root}, home, {}, ::geteuid()};  // as configured now

  Scanned() {
    write_file(project / "Cargo.toml", "[package]\n");
    write_bytes(project / "target/debug/app", 16 * 1024);
    write_bytes(home / ".cache/pip/wheels/w.whl", 8 * 1024);
    // The project is a repository whose target is not tracked: the scan offered it.
    EXPECT_TRUE(testing::git_repo(project, {"Cargo.toml"}));
    target = found(project / "target", TargetKind::Target, true);
    cache = found(home / ".cache/pip", TargetKind::Cache, false);
  }

  static TargetDir found(const fs::path& path, TargetKind kind, bool under_scan_root) {
    TargetDir t{path, Timestamp::epoch(), testing::tree_bytes(path), kind};
    t.id = dir_id(path);
    t.under_scan_root = under_scan_root;
    return t;
  }
};

// The look's answer and the removal's outcome for `t`, which must agree; what was refused must
// be whole afterwards, and the cache must not have been told of a removal (which drops the
// attribution of the whole list).
void expect_refused(const Scanned& s, const TargetDir& t, const std::string& why) {
  const Fingerprint listed = {{t.path, t.size, 0}};
  cache::put_attribution(listed, Attribution{{1, 2}, {}});
  SecondLook look(s.places);
  EXPECT_EQ(look.refusal(t), why);
  EXPECT_EQ(remove_target(t, look), Removal{Failed{why}});
  EXPECT_EQ(testing::tree_bytes(t.path), t.size) << "nothing of " << t.path << " may be gone";
  EXPECT_TRUE(cache::attribution_for(listed)) << "the cache was told of a removal that did not happen";
}

TEST(SecondLook, WhatChangedSinceTheScanKeepsATargetFromRemoval) {
  const std::string marked = "marked with .druvokeep; nothing was removed";
  struct Case {
    const char* name;
    std::function<void(Scanned&)> change;
    bool cache;  // the cache outside every root rather than the project's target
    std::string why;
  };
  const Case cases[] = {
      {"a keep marker in the target", [](Scanned& s) { write_file(s.target.path / ".druvokeep"); }, false,
       marked},
      {"a keep marker in the project above it", [](Scanned& s) { write_file(s.project / ".druvokeep"); },
       false, marked},
      {"a keep marker in the scan root", [](Scanned& s) { write_file(s.root / ".druvokeep"); }, false,
       marked},
      {"a keep marker folder, not file", [](Scanned& s) { fs::create_directory(s.project / ".druvokeep"); },
       false, marked},
      {"a keep marker in the home folder above a cache under no root",
       [](Scanned& s) { write_file(s.home / ".druvokeep"); }, true, marked},
      {"a file inside staged with git add",
       [](Scanned& s) {
         testing::git(s.project, {"add", "-f", "target/debug/app"});
       },
       false, "holds files tracked by git; nothing was removed"},
      {"an exclusion saved for the project", [](Scanned& s) { s.places.exclude_dirs = {"~/dev/proj"}; },
       false, EXCLUDED_NOW},
      {"an exclusion by name saved for the cache", [](Scanned& s) { s.places.exclude_dirs = {"pip"}; }, true,
       EXCLUDED_NOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scanned s;
    c.change(s);
    expect_refused(s, c.cache ? s.cache : s.target, c.why);
  }
}

// The same guards from above the target do not reach down: a marker, an exclusion or a tracked
// file elsewhere leaves the target as the scan offered it.
TEST(SecondLook, ATargetNothingChangedForIsStillRemoved) {
  Scanned s;
  write_file(s.project / "src/.druvokeep");
  write_file(s.dir / ".druvokeep");  // above the home folder and the scan root: not looked at
  testing::git(s.project, {"add", "-f", "Cargo.toml"});
  s.places.exclude_dirs = {"~/dev/other", "src"};
  SecondLook look(s.places);
  for (const TargetDir& t : {s.target, s.cache}) {
    SCOPED_TRACE(t.path);
    EXPECT_EQ(look.refusal(t), std::nullopt);
    EXPECT_EQ(remove_target(t, look), Removal{Removed{}});
    EXPECT_FALSE(fs::exists(fs::symlink_status(t.path)));
  }
  EXPECT_TRUE(fs::exists(s.project / "Cargo.toml"));
  EXPECT_TRUE(fs::exists(s.project / "src/.druvokeep"));
}

// Mounts and owners need root to change (CI runs as root).
TEST(SecondLook, AMountMadeOrAnOwnerChangedSinceTheScanKeepsATargetFromRemoval) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting and changing owners need root (CI runs as root)";
  auto nobody = testing::unprivileged_ids();
  ASSERT_TRUE(nobody);
  const std::string theirs = "owned by another user (uid " + std::to_string(nobody->first) +
                             ") and outside the scan roots; nothing was removed";
  struct Case {
    const char* name;
    // Makes the change; what it returns stays mounted until the removal was tried.
    std::function<std::unique_ptr<testing::BindMount>(Scanned&)> change;
    bool cache;
    std::function<std::string(const Scanned&)> why;
  };
  const Case cases[] = {
      {"the target bind-mounted in its own place",
       [](Scanned& s) { return std::make_unique<testing::BindMount>(s.target.path, s.target.path); }, false,
       [](const Scanned& s) { return mounts::refusal_text(s.target.path); }},
      {"the project above the target bind-mounted in its own place",
       [](Scanned& s) { return std::make_unique<testing::BindMount>(s.project, s.project); }, false,
       [](const Scanned& s) {
         return "lies on " + s.project.native() + ", " + mounts::describe(s.project) +
                "; nothing was removed";
       }},
      {"the cache given to another user",
       [&](Scanned& s) {
         EXPECT_EQ(::chown(s.cache.path.c_str(), nobody->first, nobody->second), 0);
         return nullptr;
       },
       true, [&](const Scanned&) { return theirs; }},
      {"the target given to another user once its scan root is no longer configured",
       [&](Scanned& s) {
         EXPECT_EQ(::chown(s.target.path.c_str(), nobody->first, nobody->second), 0);
         s.places.roots = {};
         return nullptr;
       },
       false, [&](const Scanned&) { return theirs; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scanned s;
    std::unique_ptr<testing::BindMount> mounted = c.change(s);
    if (mounted) {
      ASSERT_TRUE(mounted->active());
    }
    std::string why = c.why(s);
    EXPECT_THAT(why, ::testing::Not(::testing::StartsWith("is a mount point"))) << "the mount is named";
    expect_refused(s, c.cache ? s.cache : s.target, why);
  }
}

TEST(SecondLook, GitsAnswerIsAskedForTheTargetsRealPathAndARepositoryItCannotReadKeepsIt) {
  Scanned s;
  fs::create_directory_symlink(s.project, s.dir / "link");
  TargetDir through_link = Scanned::found(s.dir / "link/target", TargetKind::Target, true);
  std::vector<std::string> asked;
  SecondLook look(s.places, [&](const std::string& real_path) {
    asked.push_back(real_path);
    return GitAnswer{GitAnswer::State::Unreadable, "index is corrupt"};
  });
  const std::string why = "in a git repository Druvo cannot read: index is corrupt; nothing was removed";
  EXPECT_EQ(look.refusal(through_link), why);
  EXPECT_EQ(remove_target(through_link, look), Removal{Failed{why}});
  EXPECT_EQ(asked, (std::vector<std::string>{fs::canonical(s.target.path).native(),
                                             fs::canonical(s.target.path).native()}));
  EXPECT_EQ(testing::tree_bytes(s.target.path), s.target.size);

  // Git is not asked about a target another guard keeps already.
  write_file(s.target.path / ".druvokeep");
  asked.clear();
  EXPECT_EQ(look.refusal(s.target), "marked with .druvokeep; nothing was removed");
  EXPECT_TRUE(asked.empty());
}

// Toolchains and simulator devices are handed to their tools rather than deleted, but the scan
// guards them like any folder, and so does the look before their removal: the tool is never
// asked for one marked since.
TEST(SecondLook, AToolchainOrSimulatorMarkedSinceTheScanIsNotHandedToItsTool) {
  Scanned s;
  const fs::path toolchain = s.home / ".rustup/toolchains/nightly-2024-01-15-x86_64-unknown-linux-gnu";
  const fs::path device =
      s.home / "Library/Developer/CoreSimulator/Devices/0C0D6C3E-9B0A-4F1E-8F5C-2B6E1F2A3B4C";
  write_file(toolchain / "bin/rustc", "binary");
  write_file(device / "data/file", "device");
  write_file(s.home / ".rustup/.druvokeep");
  write_file(device / ".druvokeep");
  for (const TargetDir& t : {Scanned::found(toolchain, TargetKind::Toolchain, false),
                             Scanned::found(device, TargetKind::Simulator, false)}) {
    SCOPED_TRACE(t.path);
    expect_refused(s, t, "marked with .druvokeep; nothing was removed");
  }
}

// Removal workers share one look: every answer is read afresh, so a marker made between two
// looks counts for the second, whatever thread asks.
TEST(SecondLook, RemembersNothingBetweenLooksOfOneBatch) {
  Scanned s;
  std::vector<TargetDir> targets;
  for (int i = 0; i < 12; ++i) {
    fs::path p = s.root / ("p" + std::to_string(i)) / "target";
    write_bytes(p / "debug/out", 4096);
    targets.push_back(Scanned::found(p, TargetKind::Target, true));
  }
  SecondLook look(s.places);
  EXPECT_EQ(look.refusal(targets[0]), std::nullopt);
  for (int i = 0; i < 12; i += 2) write_file(targets[i].path.parent_path() / ".druvokeep");
  CleanResult result = clean_all(targets, look);
  EXPECT_EQ(result.removed, 6u);
  ASSERT_EQ(result.failures.size(), 6u);
  for (const CleanFailure& f : result.failures)
    EXPECT_EQ(f.message, "marked with .druvokeep; nothing was removed");
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(fs::exists(targets[i].path / "debug/out"), i % 2 == 0) << targets[i].path;
}

}  // namespace
}  // namespace druvo
