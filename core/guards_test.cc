#include "core/guards.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "core/discover.h"
#include "tests/support/btrfs_volume.h"
#include "tests/support/git_repo.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree.h"
#include "tests/support/trees.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::git_repo;
using testing::make_tree;
using testing::TempDir;

// A home with a scan root and a shared temporary folder, inside one temporary folder.
struct World {
  TempDir dir{"guards"};
  DiscoverPlaces places;
  Config config;

  World() {
    fs::create_directories(dir / "home/Develop");
    fs::create_directories(dir / "tmp");
    places.tmp = dir / "tmp";
    places.home = dir / "home";
    places.cargo_home = dir / "home/.cargo";
    places.rustup_home = dir / "home/.rustup";
    places.xcrun = dir / "no-xcrun";
    places.absolute_caches = {};
    config.scan_dirs = {dir / "home/Develop"};
    config.scan_groups = {"rust", "node_modules", "build_output", "caches"};
  }
  fs::path dev() const { return dir / "home/Develop"; }
  Discovery discover() const { return discover_guarded(config, places); }
};

std::vector<fs::path> offered(const Discovery& d) {
  std::vector<fs::path> out;
  for (const TargetDir& t : d.targets) out.push_back(t.path);
  std::sort(out.begin(), out.end());
  return out;
}

std::map<fs::path, KeepReason> kept(const Discovery& d) {
  std::map<fs::path, KeepReason> out;
  for (const KeptDir& k : d.kept) out[k.path] = k.reason;
  return out;
}

TEST(Guards, FoldersHoldingTrackedFilesAreKeptWhateverRuleConfirmedThem) {
  World w;
  fs::path web = w.dev() / "web";
  fs::path fw = w.dev() / "firmware";
  make_tree(web, {"package.json", "build/deploy.sh", "node_modules/left-pad/index.js", "dist/app.js"});
  make_tree(fw, {"Makefile", "target/release/signed.bin"});
  make_tree(w.dev(), {"clean/package.json", "clean/node_modules/x/index.js"});
  ASSERT_TRUE(git_repo(web, {"package.json", "build/deploy.sh", "node_modules"}));
  ASSERT_TRUE(git_repo(fw, {"Makefile", "target/release/signed.bin"}));

  Discovery d = w.discover();
  EXPECT_EQ(offered(d), (std::vector<fs::path>{w.dev() / "clean/node_modules", web / "dist"}));
  EXPECT_EQ(kept(d), (std::map<fs::path, KeepReason>{{web / "build", KeepReason::GitTracked},
                                                     {web / "node_modules", KeepReason::GitTracked},
                                                     {fw / "target", KeepReason::GitTracked}}));
}

TEST(Guards, ARepositoryNeitherLibgit2NorGitCanReadKeepsItsCandidatesWithTheReason) {
  World w;
  fs::path web = w.dev() / "web";
  make_tree(web, {"package.json", "build/notes.md", "node_modules/x/index.js"});
  ASSERT_TRUE(git_repo(web, {"package.json", "build/notes.md"}));
  ASSERT_TRUE(testing::git(web, {"update-index", "--split-index"}));  // libgit2 refuses a split index
  make_tree(w.dev(), {"clean/package.json", "clean/node_modules/"});

  // git reads it: the tracked folder is kept as tracked, the rest offered.
  Discovery d = w.discover();
  EXPECT_EQ(offered(d), (std::vector<fs::path>{w.dev() / "clean/node_modules", web / "node_modules"}));
  EXPECT_EQ(kept(d), (std::map<fs::path, KeepReason>{{web / "build", KeepReason::GitTracked}}));

  // Without git nothing in that repository is offered, and the reason says why.
  w.places.git = w.dir / "no-git";
  d = w.discover();
  EXPECT_EQ(offered(d), (std::vector<fs::path>{w.dev() / "clean/node_modules"}));
  EXPECT_EQ(kept(d), (std::map<fs::path, KeepReason>{{web / "build", KeepReason::GitUnreadable},
                                                     {web / "node_modules", KeepReason::GitUnreadable}}));
  for (const KeptDir& k : d.kept)
    EXPECT_EQ(kept_why(k), "in a git repository Druvo cannot read: " + web.string() +
                               ": unsupported mandatory extension: 'link'; no git program to ask");
}

TEST(Guards, AKeepMarkerAtAnyDepthUpToTheScanRootKeepsTheFoldersBelowIt) {
  World w;
  make_tree(w.dev(), {"a/package.json", "a/node_modules/.druvokeep", "b/package.json", "b/.druvokeep",
                      "b/node_modules/", "c/.druvokeep", "c/d/e/package.json", "c/d/e/node_modules/",
                      "f/package.json", "f/node_modules/"});
  make_tree(w.dir / "home", {".druvokeep"});  // above the scan root: not looked at for walked targets
  Discovery d = w.discover();
  EXPECT_EQ(offered(d), (std::vector<fs::path>{w.dev() / "f/node_modules"}));
  EXPECT_EQ(kept(d), (std::map<fs::path, KeepReason>{{w.dev() / "a/node_modules", KeepReason::KeepMarker},
                                                     {w.dev() / "b/node_modules", KeepReason::KeepMarker},
                                                     {w.dev() / "c/d/e/node_modules", KeepReason::KeepMarker}}));

  // A marker in the scan root itself keeps everything under it.
  make_tree(w.dev(), {".druvokeep"});
  EXPECT_TRUE(w.discover().targets.empty());
}

TEST(Guards, AKeepMarkerInTheHomeFolderKeepsItsCaches) {
  World w;
  make_tree(w.dir / "home", {".cache/pip/x", ".npm/_cacache/y"});
  EXPECT_EQ(w.discover().targets.size(), 2u);
  make_tree(w.dir / "home", {".npm/.druvokeep"});
  Discovery d = w.discover();
  EXPECT_EQ(offered(d), (std::vector<fs::path>{w.dir / "home/.cache/pip"}));
  EXPECT_EQ(kept(d), (std::map<fs::path, KeepReason>{{w.dir / "home/.npm/_cacache", KeepReason::KeepMarker}}));
}

TEST(Guards, ExcludedFoldersAreDroppedFromEverySourceWithoutAWord) {
  World w;
  make_tree(w.dev(), {"old-2019/app/package.json", "old-2019/app/node_modules/", "live/package.json",
                      "live/node_modules/", "vendor/lib/package.json", "vendor/lib/node_modules/"});
  make_tree(w.dir / "home", {".cache/pip/x", ".cache/yarn/y"});
  make_tree(w.dir / "tmp", {"cc-target-1/debug/", "cc-target-2/debug/"});
  w.config.exclude_dirs = {"~/Develop/old-*", "vendor", "~/.cache/pip", w.places.tmp.string() + "/cc-target-2"};
  Discovery d = w.discover();
  EXPECT_EQ(offered(d), (std::vector<fs::path>{w.dir / "home/.cache/yarn", w.dev() / "live/node_modules",
                                               w.dir / "tmp/cc-target-1"}));
  EXPECT_TRUE(d.kept.empty());
}

// Other users' folders need root to make (chown); the unprivileged side runs in a child that
// dropped to "nobody".
TEST(Guards, AnotherUsersFolderIsOfferedOnlyUnderAScanRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "making folders of another user needs root (CI runs as root)";
  World w;
  auto nobody = testing::unprivileged_ids();
  ASSERT_TRUE(nobody);
  make_tree(w.dir / "tmp", {"theirs-target/release/app.tar.gz", "mine-target/debug/"});
  make_tree(w.dev(), {"shared/package.json", "shared/node_modules/"});
  ASSERT_EQ(::chown((w.dir / "tmp/theirs-target").c_str(), nobody->first, nobody->second), 0);
  ASSERT_EQ(::chown((w.dev() / "shared/node_modules").c_str(), nobody->first, nobody->second), 0);

  Discovery d = w.discover();
  EXPECT_EQ(offered(d), (std::vector<fs::path>{w.dev() / "shared/node_modules", w.dir / "tmp/mine-target"}));
  EXPECT_EQ(kept(d), (std::map<fs::path, KeepReason>{{w.dir / "tmp/theirs-target", KeepReason::OtherUser}}));
  for (const TargetDir& t : d.targets) EXPECT_EQ(t.under_scan_root, t.kind != TargetKind::TmpTarget) << t.path;

  // As that other user: root's target in the shared folder is the one kept now.
  for (const fs::path& p : {w.dir.path(), w.dir / "tmp", w.dir / "tmp/mine-target", w.dir / "home", w.dev()})
    ::chmod(p.c_str(), 0755);
  int status = testing::run_unprivileged([&] {
    DiscoverPlaces places = w.places;
    places.user = ::geteuid();
    Discovery as_nobody = discover_guarded(w.config, places);
    bool mine_kept = kept(as_nobody) == std::map<fs::path, KeepReason>{{w.dir / "tmp/mine-target", KeepReason::OtherUser}};
    bool theirs_offered = offered(as_nobody) == std::vector<fs::path>{w.dev() / "shared/node_modules",
                                                                      w.dir / "tmp/theirs-target"};
    return mine_kept && theirs_offered ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(Guards, MountPointsAndFoldersReachedThroughOneAreKept) {
  World w;
  make_tree(w.dir.path(), {"elsewhere/lib/index.js"});
  make_tree(w.dev(), {"bound/package.json", "bound/node_modules/", "disk/", "plain/package.json",
                      "plain/node_modules/"});
  testing::BindMount bind(w.dir / "elsewhere", w.dev() / "bound/node_modules");
  if (!bind.active()) GTEST_SKIP() << "mounting needs root with CAP_SYS_ADMIN";
  testing::TmpfsMount disk(w.dev() / "disk");
  ASSERT_TRUE(disk.active());
  make_tree(w.dev() / "disk", {"proj/package.json", "proj/node_modules/"});

  Discovery d = w.discover();
  EXPECT_EQ(offered(d), (std::vector<fs::path>{w.dev() / "plain/node_modules"}));
  // A mount named like an artifact is kept by its name alone; a mount named otherwise is not
  // entered at all, and said so.
  EXPECT_EQ(kept(d), (std::map<fs::path, KeepReason>{{w.dev() / "bound/node_modules", KeepReason::MountPoint}}));
  EXPECT_EQ(d.not_searched, (std::vector<discover_walk::NotSearched>{{w.dev() / "disk", "tmpfs"}}));

  // On a kernel that does not report mount roots, the mount table gives the same answers.
  mounts::pretend_older_kernel(true);
  Discovery old = w.discover();
  mounts::pretend_older_kernel(false);
  EXPECT_EQ(offered(old), offered(d));
  EXPECT_EQ(kept(old), kept(d));

  // A mount given as the scan root itself is the user's choice: what lies in it is offered.
  w.config.scan_dirs = {w.dev() / "disk"};
  EXPECT_EQ(offered(w.discover()), (std::vector<fs::path>{w.dev() / "disk/proj/node_modules"}));
}

// A btrfs subvolume has a device number of its own but is mounted nowhere: a project folder that
// is one is an ordinary folder, and its artifacts are offered.
TEST(Guards, AProjectThatIsABtrfsSubvolumeIsNoMountPoint) {
  testing::BtrfsVolume volume;
  if (volume.skip_reason()) GTEST_SKIP() << "no btrfs volume: " << *volume.skip_reason();
  std::optional<fs::path> btrfs = testing::find_tool("btrfs");
  ASSERT_TRUE(btrfs) << "btrfs-progs installs mkfs.btrfs and btrfs together";
  std::string cmd = btrfs->string() + " subvolume create '" + (volume / "proj").string() + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  make_tree(volume / "proj", {"package.json", "node_modules/x/index.js"});

  World w;
  w.config.scan_dirs = {volume.root()};
  for (bool older : {false, true}) {
    mounts::pretend_older_kernel(older);
    Discovery d = w.discover();
    mounts::pretend_older_kernel(false);
    EXPECT_EQ(offered(d), (std::vector<fs::path>{volume / "proj/node_modules"})) << "older kernel: " << older;
    EXPECT_TRUE(d.kept.empty()) << "older kernel: " << older;
    EXPECT_TRUE(d.not_searched.empty()) << "older kernel: " << older;
  }
}

TEST(Guards, AnswersStayTheSameAfterTheGuardsForgetWhatTheyLearnt) {
  // More candidates than the guards remember folders for: the marker above them, the repository
  // around them and the folders on the way are found out again, not lost.
  World w;
  fs::path marked = w.dev() / "marked", repo = w.dev() / "repo";
  make_tree(marked, {".druvokeep"});
  make_tree(repo, {"gen/kept/x.txt"});
  ASSERT_TRUE(git_repo(repo, {"gen/kept/x.txt"}));
  std::vector<TargetDir> candidates;
  constexpr int N = 4'500;  // past one forgetting, whichever candidate it falls on
  // Only the folders in the repository are made (git looks at real folders); the marker is found
  // by its own path whatever lies below it, and a few thousand folders would take long to remove.
  std::size_t in_marked = 0;
  for (int i = 0; i < N; ++i) {
    bool mark = i % 100 != 0;
    in_marked += mark;
    fs::path base = (mark ? marked : repo / "gen") / ("p" + std::to_string(i));
    candidates.push_back(TargetDir{base / "node_modules", Timestamp::epoch(), 0, TargetKind::NodeModules});
    if (!mark) fs::create_directories(candidates.back().path);
  }
  candidates.push_back(TargetDir{repo / "gen/kept", Timestamp::epoch(), 0, TargetKind::Build});
  Guarded g = guard_targets(candidates, GuardPlaces{{w.dev()}, w.dir / "home", {}, ::geteuid()});

  std::size_t marker = 0, tracked = 0;
  for (const KeptDir& k : g.kept) (k.reason == KeepReason::KeepMarker ? marker : tracked) += 1;
  EXPECT_EQ(marker, in_marked);
  EXPECT_EQ(tracked, 1u);
  ASSERT_EQ(g.offered.size(), N - in_marked);
  EXPECT_EQ(g.kept.back().path, repo / "gen/kept");
  for (const TargetDir& t : g.offered) EXPECT_TRUE(t.under_scan_root) << t.path;
}

// What a complete listing of a candidate's folder showed is taken as the answer for that folder:
// the checks of the candidates found there do not look again. Each case notes the opposite of
// what is on disk, so an answer read from disk instead would fail it.
TEST(Guards, WhatAListingOfTheFolderShowedIsTaken) {
  World w;
  fs::path project = w.dev() / "app";
  make_tree(project, {"package.json", "node_modules/x.js"});
  TargetDir candidate{project / "node_modules", Timestamp::epoch(), 0, TargetKind::NodeModules};
  std::string real = fs::canonical(candidate.path).native();
  GuardPlaces places{{w.dev()}, w.dir / "home", {}, ::geteuid()};
  struct Case {
    bool keep_marker, git_entry;
    std::optional<KeepReason> reason;
    std::vector<fs::path> repositories;
  };
  for (const Case& c : {Case{true, false, KeepReason::KeepMarker, {}}, Case{false, true, std::nullopt, {project}},
                        Case{false, false, std::nullopt, {}}}) {
    CandidateGuard guard(places);
    guard.note_listed(project, c.keep_marker, c.git_entry);
    GuardVerdict v = guard.check(candidate, real);
    EXPECT_EQ(v.reason, c.reason) << c.keep_marker << c.git_entry;
    EXPECT_EQ(v.repositories, c.repositories) << c.keep_marker << c.git_entry;
  }
  // Without a note the folder itself is looked at.
  make_tree(project, {".druvokeep"});
  CandidateGuard guard(places);
  EXPECT_EQ(guard.check(candidate, real).reason, KeepReason::KeepMarker);
}

// What a status query of a candidate told (the walk's, a moment before) is the mount guard's
// answer for it: noted as a mount root, a plain folder is kept as one.
TEST(Guards, TheMountCheckTakesTheStatusTheWalkRead) {
  World w;
  make_tree(w.dev(), {"app/package.json", "app/node_modules/x.js"});
  TargetDir candidate{w.dev() / "app/node_modules", Timestamp::epoch(), 0, TargetKind::NodeModules};
  std::string real = fs::canonical(candidate.path).native();
  GuardPlaces places{{w.dev()}, w.dir / "home", {}, ::geteuid()};
  struct stat st {};
  ASSERT_EQ(::lstat(candidate.path.c_str(), &st), 0);
  for (bool mount_root : {true, false}) {
    CandidateGuard guard(places);
    guard.note_status(candidate.path, mount_root, static_cast<std::uint64_t>(st.st_dev));
    GuardVerdict v = guard.check(candidate, real);
    EXPECT_EQ(v.reason, mount_root ? std::optional<KeepReason>(KeepReason::MountPoint) : std::nullopt) << mount_root;
  }
}

TEST(Guards, KeptLinesCountAndAgree) {
  EXPECT_EQ(kept_line(KeepReason::GitTracked, 3), "kept 3 folders that hold files tracked by git");
  EXPECT_EQ(kept_line(KeepReason::GitTracked, 1), "kept 1 folder that holds files tracked by git");
  EXPECT_EQ(kept_line(KeepReason::KeepMarker, 2), "kept 2 folders marked with .druvokeep");
  EXPECT_EQ(kept_line(KeepReason::OtherUser, 1), "kept 1 folder owned by another user");
  EXPECT_EQ(kept_line(KeepReason::MountPoint, 1), "kept 1 folder that is or lies on a mount point");
  EXPECT_EQ(kept_line(KeepReason::MountPoint, 4), "kept 4 folders that are or lie on a mount point");
}

}  // namespace
}  // namespace druvo
