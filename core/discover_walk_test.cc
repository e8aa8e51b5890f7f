#include "core/discover_walk.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "core/rules.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree.h"

namespace druvo::discover_walk {
namespace {

namespace fs = std::filesystem;
using testing::make_tree;
using testing::TempDir;
using testing::write_file;

const std::vector<std::string> ALL_TYPES = [] {
  std::vector<std::string> v;
  for (const auto& a : ARTIFACT_DIRS) v.emplace_back(a.name);
  v.emplace_back(ANY_BUILD_TYPE);
  return v;
}();

std::set<fs::path> paths_of(const std::vector<TargetDir>& found) {
  std::set<fs::path> out;
  for (const TargetDir& t : found) out.insert(t.path);
  return out;
}

// Counts the opens of a folder and of the entries right inside it while it is watched: the
// kernel reports each one (as it does for root, whom no permission stops), so a folder that was
// never opened was never listed nor had anything inside it read.
class OpenWatch {
 public:
  explicit OpenWatch(const fs::path& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watching_ = ::inotify_add_watch(fd_, dir.c_str(), IN_OPEN) >= 0;
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool watching() const { return watching_; }
  std::size_t opens() {
    alignas(struct inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
        if (e->mask & IN_OPEN) ++opens_;
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
      }
    }
    return opens_;
  }

 private:
  int fd_;
  bool watching_ = false;
  std::size_t opens_ = 0;
};

std::set<fs::path> walk(const TempDir& t, std::size_t max_depth,
                        const std::vector<std::string>& types = ALL_TYPES) {
  return paths_of(walk_roots({t.path()}, types, max_depth));
}

TEST(WalkRoots, DepthLimitCountsLevelsBelowTheRoot) {
  TempDir t;
  make_tree(t.path(), {"a/target/debug/", "a/b/target/debug/", "target/release/"});
  EXPECT_EQ(walk(t, 2), (std::set<fs::path>{t / "a/target", t / "target"}));
  EXPECT_EQ(walk(t, 3), (std::set<fs::path>{t / "a/target", t / "a/b/target", t / "target"}));
  EXPECT_EQ(walk(t, 1), (std::set<fs::path>{t / "target"}));
  EXPECT_EQ(walk(t, 0), (std::set<fs::path>{}));
}

TEST(WalkRoots, HiddenAndPersonalFoldersAreLeftAlone) {
  TempDir t;
  make_tree(t.path(), {
                          ".git/p/target/debug/", ".cache/p/target/debug/", ".local/p/target/debug/",
                          ".claude/worktrees/x/target/debug/", ".worktrees/y/target/debug/",
                          "Library/target/debug/", "work/Music/proj/package.json",
                          "work/Music/proj/node_modules/", "work/Pictures/target/debug/",
                          "work/library/target/debug/",  // names are case-sensitive
                      });
  EXPECT_EQ(walk(t, 8), (std::set<fs::path>{t / ".claude/worktrees/x/target", t / ".worktrees/y/target",
                                            t / "work/library/target"}));
}

TEST(WalkRoots, ArtifactsAreNotEnteredButRejectedNamesAre) {
  TempDir t;
  make_tree(t.path(), {
                          "proj/package.json",
                          "proj/node_modules/pkg/package.json",
                          "proj/node_modules/pkg/node_modules/.bin/",
                          "tool/build/crate/target/debug/",  // "build" without evidence: entered
                          "site/.next/server/app/target/debug/",
                      });
  std::vector<TargetDir> found = walk_roots({t.path()}, ALL_TYPES, 8);
  EXPECT_EQ(paths_of(found), (std::set<fs::path>{t / "proj/node_modules", t / "tool/build/crate/target",
                                                 t / "site/.next/server/app/target"}));
  for (const TargetDir& d : found) {
    EXPECT_EQ(d.kind, d.path.filename() == "target" ? TargetKind::Target : TargetKind::NodeModules);
    EXPECT_EQ(d.size, 0u);
  }
}

// A global npm prefix is no project: the packages installed in it carry their own node_modules
// and build output, and removing those breaks the installed programs.
TEST(WalkRoots, NothingInsideANodeModulesFolderIsReported) {
  TempDir t;
  make_tree(t.path(), {
                          "usr/lib/node_modules/npm/package.json",
                          "usr/lib/node_modules/npm/node_modules/.bin/",
                          "usr/lib/node_modules/corepack/package.json",
                          "usr/lib/node_modules/corepack/dist/",
                          "usr/lib/node_modules/tool/target/debug/",
                          "proj/package.json",
                          "proj/node_modules/",
                          "proj/dist/",
                      });
  EXPECT_EQ(walk(t, 8), (std::set<fs::path>{t / "proj/node_modules", t / "proj/dist"}));
}

TEST(WalkRoots, SwitchedOffArtifactIsNeitherReportedNorEntered) {
  TempDir t;
  make_tree(t.path(), {"p/target/debug/", "p/target/doc/package.json", "p/target/doc/node_modules/",
                       "q/package.json", "q/node_modules/"});
  EXPECT_EQ(walk(t, 8, {"node_modules"}), (std::set<fs::path>{t / "q/node_modules"}));
}

TEST(WalkRoots, LinksAreNeverFollowedButALinkedRootIs) {
  TempDir t;
  make_tree(t.path(), {"elsewhere/proj/target/debug/", "root/inside -> ../elsewhere", "root/loop -> ..",
                       "root/self -> .", "root/dangling -> ../nowhere", "root/p/target/debug/",
                       "linked_root -> elsewhere"});
  EXPECT_EQ(paths_of(walk_roots({t / "root"}, ALL_TYPES, 8)), (std::set<fs::path>{t / "root/p/target"}));
  EXPECT_EQ(paths_of(walk_roots({t / "elsewhere"}, ALL_TYPES, 8)),
            (std::set<fs::path>{t / "elsewhere/proj/target"}));
  EXPECT_EQ(paths_of(walk_roots({t / "linked_root"}, ALL_TYPES, 8)),
            (std::set<fs::path>{t / "linked_root/proj/target"}));
}

TEST(WalkRoots, LinkedArtifactIsNotReported) {
  TempDir t;
  make_tree(t.path(), {"real/target/debug/", "root/package.json", "root/target -> ../real/target",
                       "root/node_modules -> ../real"});
  EXPECT_TRUE(walk_roots({t / "root"}, ALL_TYPES, 8).empty());
}

TEST(WalkRoots, AnExcludedFolderIsNeverOpened) {
  TempDir t;
  make_tree(t.path(), {"real/old/p/package.json", "real/old/p/node_modules/", "real/new/p/package.json",
                       "real/new/p/node_modules/", "real/vendor/package.json", "real/vendor/node_modules/",
                       "linked -> real"});
  struct Case {
    const char* what;
    fs::path root;
    std::vector<std::string> patterns;
  };
  const Case cases[] = {
      {"a path", t / "real", {(t / "real/old").string(), "vendor"}},
      {"a pattern", t / "real", {(t / "real/ol?").string(), "vendor"}},
      // The walk reaches the folder through the linked root; the pattern names its real path.
      {"the real path, the root a link", t / "linked", {(t / "real/old").string(), "vendor"}},
      {"the linked path, the root real", t / "real", {(t / "linked/old").string(), "vendor"}},
  };
  for (const Case& c : cases) {
    OpenWatch old(t / "real/old"), vendor(t / "real/vendor"), fresh(t / "real/new");
    ASSERT_TRUE(old.watching() && vendor.watching() && fresh.watching());
    auto exclusions = std::make_shared<const Exclusions>(c.patterns, std::nullopt);
    Bounds bounds({c.root}, exclusions, mounts::MountTable());
    EXPECT_EQ(paths_of(walk_roots({c.root}, ALL_TYPES, 8, bounds)), (std::set<fs::path>{c.root / "new/p/node_modules"}))
        << c.what;
    EXPECT_GT(fresh.opens(), 0u) << c.what << ": the watch sees what the walk opens";
    EXPECT_EQ(old.opens(), 0u) << c.what;
    EXPECT_EQ(vendor.opens(), 0u) << c.what;
  }
  // An excluded root is not walked at all.
  OpenWatch root(t / "real");
  auto all = std::make_shared<const Exclusions>(std::vector<std::string>{t.path().string()}, std::nullopt);
  EXPECT_TRUE(walk_roots({t / "real"}, ALL_TYPES, 8, Bounds({t / "real"}, all, mounts::MountTable())).empty());
  EXPECT_EQ(root.opens(), 0u);
}

TEST(WalkRoots, AMountedFolderIsNeverOpenedAndSaidSo) {
  TempDir t;
  make_tree(t.path(), {"remote/p/package.json", "remote/p/node_modules/", "disk/p/package.json",
                       "disk/p/node_modules/", "q/node_modules/x/", "ok/p/package.json", "ok/p/node_modules/",
                       ".hidden/"});
  fs::path real = fs::canonical(t.path());
  // The table as the kernel would write it with these mounts: what is mounted is never looked at,
  // only its place in the table, so the fixture needs no mount at all.
  write_file(t / "mountinfo", "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "90 22 0:90 / " + (real / "remote").string() +
                              " rw,nosuid,nodev shared:60 - fuse.sshfs dev@host:/src rw,user_id=0\n"
                              "91 22 0:91 / " + (real / "disk").string() + " rw - tmpfs tmpfs rw\n"
                              "92 22 8:1 /srv/mods " + (real / "q/node_modules").string() + " rw - ext4 /dev/sda1 rw\n"
                              "93 22 0:93 / " + (real / ".hidden").string() + " rw - fuse.sshfs x:/ rw\n");
  OpenWatch remote(t / "remote"), disk(t / "disk"), bound(t / "q/node_modules");
  ASSERT_TRUE(remote.watching() && disk.watching() && bound.watching());
  Bounds bounds({t.path()}, nullptr, mounts::MountTable::read(t / "mountinfo"));
  std::vector<NotSearched> skipped;
  std::set<fs::path> found = paths_of(walk_roots({t.path()}, ALL_TYPES, 8, bounds, &skipped));

  // A local mount named like an artifact is reported by its name alone, for the guards to keep.
  EXPECT_EQ(found, (std::set<fs::path>{t / "ok/p/node_modules", t / "q/node_modules"}));
  // A folder the walk passes over by its name (hidden) is not mentioned.
  EXPECT_EQ(skipped, (std::vector<NotSearched>{{t / "disk", "tmpfs"}, {t / "remote", "fuse.sshfs"}}));
  EXPECT_EQ(remote.opens(), 0u);
  EXPECT_EQ(disk.opens(), 0u);
  EXPECT_EQ(bound.opens(), 0u);

  // A root inside a mount is the user's choice: it is walked.
  std::vector<NotSearched> none;
  EXPECT_EQ(paths_of(walk_roots({t / "remote"}, ALL_TYPES, 8, Bounds({t / "remote"}, nullptr, mounts::MountTable::read(t / "mountinfo")), &none)),
            (std::set<fs::path>{t / "remote/p/node_modules"}));
  EXPECT_TRUE(none.empty());
}

TEST(WalkRoots, EarlierRootsComeFirst) {
  TempDir t;
  std::vector<fs::path> roots = {t / "b", t / "a", t / "c"};
  for (int i = 0; i < 30; ++i) {
    for (const char* r : {"a", "b", "c"})
      make_tree(t.path(), {std::string(r) + "/p" + std::to_string(i) + "/x/target/debug/"});
  }
  std::vector<TargetDir> found = walk_roots_on(4, roots, ALL_TYPES, 8);
  ASSERT_EQ(found.size(), 90u);
  std::vector<std::size_t> root_of;
  for (const TargetDir& d : found) {
    std::string rel = d.path.lexically_relative(t.path()).begin()->string();
    root_of.push_back(rel == "b" ? 0 : rel == "a" ? 1 : 2);
  }
  EXPECT_TRUE(std::is_sorted(root_of.begin(), root_of.end()));
}

TEST(WalkRoots, NestedRootsReportTheirSharedTargetsTwice) {
  TempDir t;
  make_tree(t.path(), {"src/app/target/debug/"});
  std::vector<TargetDir> found = walk_roots({t / "src", t / "src/app"}, ALL_TYPES, 8);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, t / "src/app/target");
  EXPECT_EQ(found[1].path, t / "src/app/target");
}

TEST(WalkRoots, EmptyAndMissingRootsFindNothing) {
  TempDir t;
  EXPECT_TRUE(walk_roots({}, ALL_TYPES, 8).empty());
  EXPECT_TRUE(walk_roots({t / "missing", t / "file"}, ALL_TYPES, 8).empty());
}

TEST(WalkRoots, EveryFolderOfAWideTreeIsListedOnce) {
  TempDir t;
  std::set<fs::path> expected;
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 10; ++j) {
      std::string p = "g" + std::to_string(i) + "/p" + std::to_string(j);
      make_tree(t.path(), {p + "/package.json", p + "/node_modules/", p + "/src/deep/"});
      expected.insert(t / p / "node_modules");
    }
  }
  for (std::size_t threads : {1u, 2u, 6u}) {
    std::vector<TargetDir> found = walk_roots_on(threads, {t.path()}, ALL_TYPES, 8);
    EXPECT_EQ(found.size(), expected.size()) << threads;
    EXPECT_EQ(paths_of(found), expected) << threads;
  }
}

TEST(WalkRoots, NamesThatAreNotUtf8KeepTheirBytes) {
  TempDir t;
  make_tree(t.path(), {"caf\xFF/target/debug/", "\xC3/package.json", "\xC3/node_modules/"});
  EXPECT_EQ(walk(t, 8), (std::set<fs::path>{t / "caf\xFF/target", t / "\xC3/node_modules"}));
}

TEST(WalkRoots, DeviceFileSystemsAreSkipped) {
  TempDir t;
  make_tree(t.path(), {"x/CoreDevice/DeviceFS/p/target/debug/", "x/DeviceFS/p/target/debug/",
                       "x/CoreDevice/other/DeviceFS/p/target/debug/"});
  EXPECT_EQ(walk(t, 8),
            (std::set<fs::path>{t / "x/DeviceFS/p/target", t / "x/CoreDevice/other/DeviceFS/p/target"}));
}

TEST(WalkRoots, ModifiedIsTheArtifactFoldersOwnTime) {
  TempDir t;
  make_tree(t.path(), {"p/target/debug/"});
  testing::set_mtime(t / "p/target", 1600000000);
  std::vector<TargetDir> found = walk_roots({t.path()}, ALL_TYPES, 8);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].modified, (Timestamp{1600000000, 0}));
}

// Root reads every folder, so the unreadable folder is walked as an unprivileged user; the
// result is compared in the child, which reports 1 for the expected set.
TEST(WalkRoots, UnreadableFolderContributesNothingAndTheWalkGoesOn) {
  TempDir t;
  ::chmod(t.path().c_str(), 0755);
  make_tree(t.path(), {"open/target/debug/", "locked/target/debug/", "locked/deeper/target/debug/"});
  auto run = [&] { return walk(t, 8) == std::set<fs::path>{t / "open/target"} ? 1 : 0; };
  ::chmod((t / "locked").c_str(), 0);
  EXPECT_EQ(testing::run_unprivileged(run), 1);
  ::chmod((t / "locked").c_str(), 0755);
  EXPECT_EQ(testing::run_unprivileged(run), 0);  // control: readable, the locked targets appear
}

// A listing that ended tells whether the folder holds a keep marker and a `.git` entry (of any
// type), for the guards of the candidates found in it; a folder not listed tells nothing.
TEST(WalkRoots, AListingTellsTheNamesTheGuardsAskAbout) {
  TempDir t;
  make_tree(t.path(), {"plain/package.json", "marked/.druvokeep", "repo/.git/HEAD", "worktree/.git",
                       "both/.druvokeep/", "both/.git"});
  struct Case {
    const char* folder;
    bool keep_marker, git_entry;
  };
  for (const Case& c : {Case{"plain", false, false}, Case{"marked", true, false}, Case{"repo", false, true},
                        Case{"worktree", false, true}, Case{"both", true, true}}) {
    Listing listing;
    read(WorkItem{t / c.folder, 1, 0}, ALL_TYPES, 8, Bounds(), listing);
    ASSERT_TRUE(listing.listed) << c.folder;
    EXPECT_EQ(listing.listed->keep_marker, c.keep_marker) << c.folder;
    EXPECT_EQ(listing.listed->git_entry, c.git_entry) << c.folder;
  }
  Listing beyond;
  read(WorkItem{t / "marked", 8, 0}, ALL_TYPES, 8, Bounds(), beyond);
  EXPECT_FALSE(beyond.listed) << "a folder at the depth limit is not listed";
}

// A found folder comes with the status its time was read with: its device, and no mount root.
TEST(WalkRoots, AFoundFolderComesWithItsStatus) {
  TempDir t;
  make_tree(t.path(), {"app/package.json", "app/node_modules/x.js"});
  Listing listing;
  read(WorkItem{t / "app", 1, 0}, ALL_TYPES, 8, Bounds(), listing);
  ASSERT_EQ(listing.found.size(), 1u);
  ASSERT_EQ(listing.status.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::lstat((t / "app/node_modules").c_str(), &st), 0);
  EXPECT_EQ(listing.found[0].modified, Timestamp::from(st.st_mtim));
  if (!listing.status[0]) GTEST_SKIP() << "this kernel does not tell mount roots (before 5.8)";
  EXPECT_EQ(listing.status[0]->device, static_cast<std::uint64_t>(st.st_dev));
  EXPECT_FALSE(listing.status[0]->mount_root);
}

// A listed folder is kept open for its subfolders waiting to be listed, which are then opened by
// name relative to it; never more than MAX_HELD_FOLDERS at once, and each closes when the last
// subfolder holding it is gone. Past the limit a subfolder is opened by its whole path.
TEST(WalkRoots, FoldersKeptOpenForTheirSubfoldersAreCappedAndClosed) {
  TempDir t;
  constexpr int N = MAX_HELD_FOLDERS + 6;
  for (int i = 0; i < N; ++i) make_tree(t.path(), {"p" + std::to_string(i) + "/sub/target/debug/"});
  ASSERT_EQ(held_folders(), 0);
  std::vector<std::vector<WorkItem>> waiting;
  for (int i = 0; i < N; ++i) {
    Listing listing;
    waiting.push_back(read(WorkItem{t / ("p" + std::to_string(i)), 1, 0}, ALL_TYPES, 8, Bounds(), listing));
    ASSERT_EQ(waiting.back().size(), 1u);
  }
  EXPECT_EQ(held_folders(), MAX_HELD_FOLDERS);
  int with_parent = 0;
  for (const auto& items : waiting) {
    const WorkItem& sub = items.front();
    with_parent += sub.parent != nullptr;
    Listing listing;
    read(sub, ALL_TYPES, 8, Bounds(), listing);
    EXPECT_EQ(paths_of(listing.found), std::set<fs::path>{sub.dir / "target"}) << "opened either way";
  }
  EXPECT_EQ(with_parent, MAX_HELD_FOLDERS);
  waiting.clear();
  EXPECT_EQ(held_folders(), 0) << "every kept folder is closed with its last subfolder";
}

TEST(Take, EndsOnlyWhenQueueIsEmptyAndNothingIsInFlight) {
  Pending pending;
  pending.queue.push_back(WorkItem{"a", 0, 0});
  pending.queue.push_back(WorkItem{"b", 0, 1});
  std::optional<WorkItem> first = take(pending);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->dir, "b");  // last in, first out
  EXPECT_EQ(pending.active, 1u);
  ASSERT_TRUE(take(pending));
  pending.active = 0;
  pending.queue.clear();
  EXPECT_FALSE(take(pending));
}

struct BuildFolderCase {
  const char* what;
  std::initializer_list<std::string_view> tree;
  std::set<std::string> found;  // relative to the root
};

// CMake and Meson let the user name the build folder anything; the folder's own listing says
// what it is, and nothing inside a confirmed one is reported.
TEST(WalkRoots, ConfiguredBuildFoldersOfAnyName) {
  const BuildFolderCase cases[] = {
      {"cmake-build-debug holding CMakeCache.txt",
       {"p/CMakeLists.txt", "p/cmake-build-debug/CMakeCache.txt", "p/cmake-build-debug/CMakeFiles/"},
       {"p/cmake-build-debug"}},
      {"out/build/x64 holding CMakeCache.txt", {"p/out/build/x64/CMakeCache.txt"}, {"p/out/build/x64"}},
      {"meson build folder", {"p/meson.build", "p/bld/meson-private/coredata.dat"}, {"p/bld"}},
      {"meson-private without coredata.dat", {"p/bld/meson-private/"}, {}},
      {"CMakeCache.txt as a folder", {"p/bld/CMakeCache.txt/"}, {}},
      {"CMakeCache.txt as a link", {"x", "p/bld/CMakeCache.txt -> ../../x"}, {}},
      {"in-source CMake build is the project itself",
       {"p/CMakeLists.txt", "p/CMakeCache.txt", "p/src/main.c", "p/sub/target/debug/"},
       {"p/sub/target"}},
      {"in-source Meson folder is the project itself", {"p/meson.build", "p/meson-private/coredata.dat"}, {}},
      {"artifacts inside a build folder are not reported",
       {"b/CMakeCache.txt", "b/_deps/x/target/debug/", "b/node_modules/.bin/"},
       {"b"}},
      {"the root itself is never reported", {"CMakeCache.txt", "p/target/debug/"}, {"p/target"}},
  };
  for (const BuildFolderCase& c : cases) {
    TempDir t;
    make_tree(t.path(), c.tree);
    std::set<fs::path> want;
    for (const std::string& f : c.found) want.insert(t / f);
    EXPECT_EQ(walk(t, 8), want) << c.what;
  }
}

TEST(WalkRoots, EvidenceBuildFoldersFollowTheBuildOutputSwitch) {
  TempDir t;
  make_tree(t.path(), {"a/pom.xml", "a/target/classes/", "r/target/debug/", "c/bld/CMakeCache.txt",
                       "c/bld/sub/target/debug/"});
  // Rust only: the Maven target and the CMake folder are neither reported nor entered.
  EXPECT_EQ(walk(t, 8, {"target"}), (std::set<fs::path>{t / "r/target"}));
  EXPECT_EQ(walk(t, 8, {std::string(ANY_BUILD_TYPE)}), (std::set<fs::path>{t / "a/target", t / "c/bld"}));
  std::vector<TargetDir> found = walk_roots({t.path()}, ALL_TYPES, 8);
  for (const TargetDir& d : found)
    EXPECT_EQ(d.kind, d.path == t / "r/target" ? TargetKind::Target : TargetKind::Build) << d.path;
}

// A build folder made by the real tool, when the machine has it.
TEST(WalkRoots, BuildFolderMadeByCMake) {
  if (std::system("command -v cmake >/dev/null 2>&1") != 0) GTEST_SKIP() << "cmake is not installed";
  TempDir t;
  make_tree(t.path(), {"proj/"});
  write_file(t / "proj/CMakeLists.txt", "cmake_minimum_required(VERSION 3.16)\nproject(p NONE)\n");
  std::string cmd = "cmake -S '" + (t / "proj").string() + "' -B '" + (t / "proj/cmake-build-release").string() +
                    "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(walk(t, 8), (std::set<fs::path>{t / "proj/cmake-build-release"}));
}

TEST(WalkRoots, EnvironmentMadeByVenv) {
  if (std::system("python3 -c 'import venv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no venv";
  TempDir t;
  make_tree(t.path(), {"proj/pyproject.toml"});
  std::string cmd = "python3 -m venv --without-pip '" + (t / "proj/.venv").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(walk(t, 8), (std::set<fs::path>{t / "proj/.venv"}));
}

}  // namespace
}  // namespace druvo::discover_walk
