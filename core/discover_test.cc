/*
 * Checks target discovery from end to end by laying out real folder trees, running scan_discover
 * over them and comparing the paths and kinds that come back. The usual course of a test is to
 * build a World, fill its folders with make_tree, choose scan groups, adjust the places or roots,
 * and call discover. Decoys sit beside the genuine folders, so an exact comparison also proves
 * what is withheld. Tests compare as a list where the order is promised and as a set where it
 * depends on directory listing or thread timing. The remaining tests cover the environment
 * lookups, the choice of walk types and the name rule for temporary targets, mostly without a
 * World.
 */
#include "core/discover.h"

#include "core/rules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <set>

#include "core/simulators.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::make_tree;
using testing::TempDir;
using testing::write_file;

// A home, a /tmp, a rustup home and scan roots, all inside one temporary folder.
struct World {
  TempDir dir{"world"};
  DiscoverPlaces places;
  Config config;

  // Every place is set explicitly to a path under the temporary folder, so that a discovery run
  // does not pick up the caches, toolchains or build folders of the machine running the tests.
  World() {
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "tmp");
    places.tmp = dir / "tmp";
    places.home = dir / "home";
    places.cargo_home = dir / "home/.cargo";
    places.rustup_home = dir / "home/.rustup";
    // Nothing creates this path, so there is no simulator tool to run unless a test puts a
    // fake_xcrun path here instead.
    places.xcrun = dir / "no-xcrun";
    // These stand in for the fixed caches outside the home folder. They are listed in the order
    // they are to be looked at, and neither exists until a test creates it.
    places.absolute_caches = {dir / "opt/homebrew/cache", dir / "usr/local/homebrew/cache"};
    // In the walk a root has depth 0 and a folder is listed while its depth plus one is at most
    // the limit. With 8, a target eight levels below a root can still be reported, but a plain
    // folder at that level is not opened.
    config.max_depth = 8;
  }
  fs::path home() const { return dir / "home"; }
  // Replaces the earlier selection instead of adding to it, so one test can run discovery under
  // several groups in turn.
  void groups(std::vector<std::string> keys) { config.scan_groups = std::move(keys); }
  // Nothing is remembered between calls: each one reads the current config, places and disk, which
  // lets a test change a setting and simply ask again.
  std::vector<TargetDir> discover() const { return scan_discover(config, places); }
};

// Keeps both order and duplicates, so comparing this list also catches a target that is offered
// twice or in the wrong place.
std::vector<fs::path> paths(const std::vector<TargetDir>& targets) {
  std::vector<fs::path> out;
  for (const TargetDir& t : targets) out.push_back(t.path);
  return out;
}

// Drops order and folds duplicates, for results whose order comes from a directory listing or from
// whichever walk thread finishes first. A repeated target would go unnoticed here.
std::set<fs::path> path_set(const std::vector<TargetDir>& targets) {
  std::set<fs::path> out;
  for (const TargetDir& t : targets) out.insert(t.path);
  return out;
}

// An executable stand-in for the simulator tool that prints `listing` and runs `extra` first.
fs::path fake_xcrun(const fs::path& at, const std::string& listing, const std::string& extra = "") {
  // The listing goes through a file because its JSON is full of quotes that the shell would
  // otherwise interpret inside the script.
  write_file(at.parent_path() / "listing.json", listing);
  // The script does not stop on errors, so the listing is printed even if the extra command fails.
  write_file(at, "#!/bin/sh\n" + extra + "\ncat '" + (at.parent_path() / "listing.json").string() + "'\n");
  ::chmod(at.c_str(), 0755);
  return at;
}

TEST(ScanDiscover, CachesOnlyLooksAtTheFixedPlacesInOrder) {
  World w;
  fs::path h = w.home();
  // The entries are created in a different order from the expected one, so a pass cannot come from
  // creation order. Several are decoys: Library/Caches/Homebrew is a link, DeviceSupport has no
  // platform before it, ShipIt without a trailing slash is a file, and device D2 has no
  // Library/Caches.
  make_tree(h, {
                   ".cache/yarn/",
                   "Library/Developer/Xcode/DerivedData/",
                   "Library/Caches/pip/",
                   "elsewhere/brew/",
                   "Library/Caches/Homebrew -> ../../elsewhere/brew",
                   ".gradle/caches/",
                   ".cache/pip/",
                   ".cache/Homebrew/",
                   "Library/Developer/Xcode/iOS DeviceSupport/",
                   "Library/Developer/Xcode/DeviceSupport/",
                   "Library/Caches/com.example.ShipIt/",
                   "Library/Caches/ShipIt",
                   ".cargo/registry/",
                   "Library/Developer/CoreSimulator/Devices/D1/data/Library/Caches/",
                   "Library/Developer/CoreSimulator/Devices/D2/data/",
                   "src/p/target/debug/",
               });
  // Just the second of the two absolute cache places exists, so the first must be passed over
  // without leaving a gap. The cc-target-1 folder has the name and the contents of a temporary
  // target, but belongs to the rust group.
  make_tree(w.dir.path(), {"usr/local/homebrew/cache/", "tmp/cc-target-1/debug/"});
  // The root holds a genuine target folder, which must stay out of the result because no group
  // that calls for a walk is chosen.
  w.config.scan_dirs = {h / "src"};
  w.groups({"caches"});
  std::vector<TargetDir> found = w.discover();
  EXPECT_EQ(
      paths(found),
      (std::vector<fs::path>{
          h / "Library/Developer/Xcode/DerivedData", h / "Library/Caches/pip", h / ".gradle/caches",
          h / ".cache/yarn", w.dir / "usr/local/homebrew/cache", h / ".cache/pip", h / ".cache/Homebrew",
          h / "Library/Developer/Xcode/iOS DeviceSupport", h / "Library/Caches/com.example.ShipIt",
          h / ".cargo/registry", h / "Library/Developer/CoreSimulator/Devices/D1/data/Library/Caches"}));
  for (const TargetDir& t : found) EXPECT_EQ(t.kind, TargetKind::Cache) << t.path;
}

TEST(ScanDiscover, SharedLinuxCachesFollowTheOthersThenTheMovedOnes) {
  World w;
  fs::path h = w.home();
  // Caches are offered at the tool's own cache folder, not at the deeper folder created here:
  // .m2/repository rather than its org subfolder, and go/pkg/mod rather than cache/download. The
  // neighbouring go/pkg/sumdb must not appear.
  make_tree(h, {".cache/puppeteer/", "go/pkg/mod/cache/download/", ".m2/repository/org/", ".cache/pip/",
                ".cache/ccache/0/", ".nuget/packages/", "go/pkg/sumdb/", ".cache/bazel/_bazel_me/"});
  make_tree(w.dir.path(), {"gomod/", "ccache/", "absent-ignored/"});
  // One named folder does not exist and is dropped, while absent-ignored exists but is not named
  // and so is not found. The survivors keep the order given here, after the caches in the home
  // folder.
  w.places.moved_caches = {w.dir / "gomod", w.dir / "nowhere", w.dir / "ccache"};
  w.groups({"caches"});
  std::vector<TargetDir> found = w.discover();
  EXPECT_EQ(paths(found), (std::vector<fs::path>{h / ".cache/pip", h / ".m2/repository", h / "go/pkg/mod",
                                                 h / ".cache/bazel", h / ".cache/ccache", h / ".nuget/packages",
                                                 h / ".cache/puppeteer", w.dir / "gomod", w.dir / "ccache"}));
  for (const TargetDir& t : found) EXPECT_EQ(t.kind, TargetKind::Cache) << t.path;
}

TEST(MovedCaches, TheEnvironmentNamesGoAndCcacheFolders) {
  // The three optional values are set in the order GOMODCACHE, GOPATH, CCACHE_DIR; nullopt stands
  // for a variable that is not set at all, as distinct from an empty one.
  struct Case {
    std::optional<std::string> gomodcache, gopath, ccache_dir;
    std::vector<fs::path> want;
  };
  // GOMODCACHE wins over GOPATH, so "/m" with "/g" gives /m alone. Otherwise the first GOPATH
  // entry gets pkg/mod appended: "/g1:/g2" gives /g1/pkg/mod. Empty variables count as unset.
  // Relative values are dropped, and an unusable first GOPATH entry does not let the second one
  // in, so both "rel:/g" and ":/g" give nothing.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, {}},
      {"/m", "/g", "/c", {"/m", "/c"}},
      {std::nullopt, "/g1:/g2", std::nullopt, {"/g1/pkg/mod"}},
      {"", "/g", "", {"/g/pkg/mod"}},
      {"relative/m", "rel:/g", "c", {}},
      {std::nullopt, ":/g", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // The guards live for one round of the loop, so a value from one case cannot leak into the
    // next.
    testing::ScopedEnv m("GOMODCACHE", c.gomodcache);
    testing::ScopedEnv g("GOPATH", c.gopath);
    testing::ScopedEnv cc("CCACHE_DIR", c.ccache_dir);
    EXPECT_EQ(moved_caches_from_env(), c.want) << c.gomodcache.value_or("-") << " " << c.gopath.value_or("-");
  }
}

// Each tool's cache as the tool lays it out, with a decoy beside it that must not be offered.
TEST(ScanDiscover, ModelJvmEditorAndLinuxToolCachesFollowTheOthers) {
  World w;
  fs::path h = w.home();
  // The decoys are neighbours that hold more than cache data: the huggingface token, .ivy2/local,
  // .konan/dependencies and .android/avd. The links to cpptools and to the Linked editor folder,
  // and the file notes.txt, must be left out as well.
  make_tree(h, {
                   ".cache/pip/",
                   ".cache/huggingface/hub/models--gpt2/blobs/",
                   ".cache/huggingface/token",
                   ".cache/torch/hub/checkpoints/",
                   ".cache/pypoetry/cache/repositories/PyPI/",
                   ".cache/pypoetry/artifacts/1a/",
                   ".cache/pre-commit/repo1/",
                   ".cache/coursier/v1/https/",
                   ".ivy2/cache/org.scala-sbt/",
                   ".ivy2/local/",
                   ".konan/cache/",
                   ".konan/dependencies/",
                   ".cache/bazelisk/downloads/",
                   "elsewhere/cpptools/",
                   ".cache/vscode-cpptools -> ../elsewhere/cpptools",
                   ".cache/node/corepack/v1/pnpm/",
                   ".android/cache/",
                   ".android/avd/",
                   ".cache/JetBrains/CLion2024.2/index/",
                   ".cache/JetBrains/IntelliJIdea2024.1/",
                   ".cache/JetBrains/notes.txt",
                   "elsewhere/ide/",
                   ".cache/JetBrains/Linked -> ../../elsewhere/ide",
               });
  w.groups({"caches"});
  std::vector<TargetDir> found = w.discover();
  std::vector<fs::path> got = paths(found);
  // The editor folders are found by listing .cache/JetBrains, so their mutual order depends on the
  // file system. They come last, which allows them to be cut off and compared as a set while the
  // rest is checked in exact order.
  std::vector<fs::path> jetbrains(got.end() - 2, got.end());  // in listing order
  got.resize(got.size() - 2);
  EXPECT_EQ(got, (std::vector<fs::path>{h / ".cache/pip", h / ".cache/huggingface/hub", h / ".cache/torch/hub",
                                        h / ".cache/pypoetry/cache", h / ".cache/pypoetry/artifacts",
                                        h / ".cache/pre-commit", h / ".cache/coursier", h / ".ivy2/cache",
                                        h / ".konan/cache", h / ".cache/bazelisk", h / ".cache/node/corepack",
                                        h / ".android/cache"}));
  EXPECT_EQ(std::set<fs::path>(jetbrains.begin(), jetbrains.end()),
            (std::set<fs::path>{h / ".cache/JetBrains/CLion2024.2", h / ".cache/JetBrains/IntelliJIdea2024.1"}));
  for (const TargetDir& t : found) EXPECT_EQ(t.kind, TargetKind::Cache) << t.path;
}

TEST(ScanDiscover, ToolVariablesMoveTheCaches) {
  World w;
  fs::path h = w.home();
  // All three default folders exist, so their absence from the first result shows that a variable
  // replaces the default place and does not merely add another.
  make_tree(h, {".cache/huggingface/hub/", ".cache/torch/hub/", ".cache/pre-commit/"});
  make_tree(w.dir.path(), {"hf/hub/", "models/", "torch/hub/", "pc/", "android/cache/"});
  w.groups({"caches"});
  // What is appended depends on the variable: HF_HOME and TORCH_HOME get "hub", ANDROID_USER_HOME
  // gets "cache", and PRE_COMMIT_HOME is itself the cache.
  w.places.tool_env = {{"HF_HOME", w.dir / "hf"}, {"TORCH_HOME", w.dir / "torch"},
                       {"PRE_COMMIT_HOME", w.dir / "pc"}, {"ANDROID_USER_HOME", w.dir / "android"}};
  EXPECT_EQ(paths(w.discover()), (std::vector<fs::path>{w.dir / "hf/hub", w.dir / "torch/hub", w.dir / "pc",
                                                        w.dir / "android/cache"}));
  // The whole map is replaced, so torch and pre-commit fall back to their home folders.
  // HF_HUB_CACHE names the hub folder directly and wins over HF_HOME, which is why models is
  // expected and hf/hub is not, although both exist.
  w.places.tool_env = {{"HF_HOME", w.dir / "hf"}, {"HF_HUB_CACHE", w.dir / "models"}};
  EXPECT_EQ(paths(w.discover()), (std::vector<fs::path>{w.dir / "models", h / ".cache/torch/hub",
                                                        h / ".cache/pre-commit"}));
}

TEST(ScanDiscover, PoetryEnvironmentsAreBuildOutputOnTheirOwnEvidence) {
  World w;
  fs::path h = w.home();
  fs::path envs = h / ".cache/pypoetry/virtualenvs";
  // An environment needs both a name ending in a hash and a Python version, and a pyvenv.cfg
  // inside. The half- folder lacks the file, notes lacks the name form, and the linked- entry is a
  // link to an environment that is already offered under its real path.
  make_tree(envs, {
                      "app-Xy3_a1b2-py3.12/pyvenv.cfg",
                      "app-Xy3_a1b2-py3.12/lib/python3.12/site-packages/",
                      "half-Xy3_a1b2-py3.11/lib/",
                      "notes/pyvenv.cfg",
                      "real-Ab_12cd-py3.10/pyvenv.cfg",
                      "linked-Ab_12cd-py3.10 -> real-Ab_12cd-py3.10",
                  });
  make_tree(w.dir.path(), {"venvs/tool-Qw_9-py3.13/pyvenv.cfg"});
  w.groups({"caches"});
  EXPECT_TRUE(w.discover().empty()) << "environments are build output, not a cache";
  w.groups({"build_output"});
  std::vector<TargetDir> found = w.discover();
  EXPECT_EQ(path_set(found), (std::set<fs::path>{envs / "app-Xy3_a1b2-py3.12", envs / "real-Ab_12cd-py3.10"}));
  for (const TargetDir& t : found) EXPECT_EQ(t.kind, TargetKind::Build) << t.path;
  // The variable replaces the default folder here too: the two environments offered a moment ago
  // are still on disk but no longer appear.
  w.places.tool_env = {{"POETRY_VIRTUALENVS_PATH", w.dir / "venvs"}};
  EXPECT_EQ(paths(w.discover()), (std::vector<fs::path>{w.dir / "venvs/tool-Qw_9-py3.13"}));
}

// Language-server and Scala build-server folders inside projects, each offered only beside the
// files it was made from. A project's ".cache" is looked into for clangd's index and nothing else.
TEST(ScanDiscover, ProjectIndexesNeedTheirEvidence) {
  World w;
  fs::path s = w.home() / "src";
  // Either compile_commands.json or .clangd vouches for a clangd index, and c3 has neither. In c5
  // the .cache folder is a link and in c6 the clangd folder is one, so both are refused. For the
  // Scala folders build.sbt counts as evidence but build.sc does not, and d/clangd lies outside a
  // .cache folder.
  make_tree(s, {
                   "c1/compile_commands.json", "c1/.cache/clangd/index/",
                   "c2/.clangd", "c2/.cache/clangd/",
                   "c3/.cache/clangd/",
                   "c4/compile_commands.json", "c4/.cache/proj/package.json", "c4/.cache/proj/node_modules/",
                   "c5/compile_commands.json", "elsewhere/clangd/", "c5/.cache -> ../elsewhere",
                   "c6/compile_commands.json", "c6/.cache/real/", "c6/.cache/clangd -> real",
                   "i1/compile_commands.json", "i1/.ccls-cache/",
                   "i2/.ccls", "i2/.ccls-cache/",
                   "i3/.ccls-cache/",
                   "s1/build.sbt", "s1/.metals/", "s1/.bloop/", "s1/.bsp/",
                   "s2/build.sc", "s2/.metals/", "s2/.bloop/", "s2/.bsp/",
                   "d/clangd/",
               });
  w.config.scan_dirs = {s};
  // The node_modules group is chosen as well so that c4 proves something: its node_modules has a
  // package.json beside it, yet it must stay hidden because it lies inside .cache.
  w.groups({"build_output", "node_modules"});
  std::vector<TargetDir> found = w.discover();
  EXPECT_EQ(path_set(found),
            (std::set<fs::path>{s / "c1/.cache/clangd", s / "c2/.cache/clangd", s / "i1/.ccls-cache",
                                s / "i2/.ccls-cache", s / "s1/.metals", s / "s1/.bloop", s / "s1/.bsp"}));
  for (const TargetDir& t : found) EXPECT_EQ(t.kind, TargetKind::Build) << t.path;
  // Without build_output the clangd type is not wanted, so look_for_index returns at once, and the
  // node_modules folder inside c4/.cache is still not reached.
  w.groups({"node_modules"});
  EXPECT_TRUE(w.discover().empty());
}

TEST(ScanDiscover, EveryDeviceSupportFolderIsACache) {
  World w;
  // The last name begins with a byte that is not valid UTF-8, and such a folder is not offered
  // even though it ends in DeviceSupport.
  make_tree(w.home(),
            {"Library/Developer/Xcode/iOS DeviceSupport/", "Library/Developer/Xcode/watchOS DeviceSupport/",
             "Library/Developer/Xcode/x DeviceSupport",  // a file
             "Library/Developer/Xcode/\xFF DeviceSupport/"});
  w.groups({"caches"});
  EXPECT_EQ(path_set(w.discover()),
            (std::set<fs::path>{w.home() / "Library/Developer/Xcode/iOS DeviceSupport",
                                w.home() / "Library/Developer/Xcode/watchOS DeviceSupport"}));
}

TEST(ScanDiscover, NoHomeSkipsHomeSourcesButNotTheWalkOrTmp) {
  World w;
  // The yarn cache and the .cargo-target folder are really there under home, so they would show up
  // if discovery still reached that folder by some other way.
  make_tree(w.dir.path(), {"src/p/target/debug/", "tmp/x-target-y/release/", "home/.cache/yarn/",
                           "home/.cargo-target/p/debug/"});
  w.places.home = std::nullopt;
  w.config.scan_dirs = {w.dir / "src"};
  w.groups({"rust", "caches"});
  // The order is part of the check: what the walk finds comes before what the temporary folder
  // holds.
  EXPECT_EQ(paths(w.discover()), (std::vector<fs::path>{w.dir / "src/p/target", w.dir / "tmp/x-target-y"}));
}

TEST(ScanDiscover, TmpEntriesQualifyByNameAndEvidence) {
  World w;
  // Both tests must pass. The names target and mytarget fail although debug is inside;
  // no-target-here has a fitting name but just a src folder. CACHEDIR.TAG together with
  // .rustc_info.json is enough without debug or release. The link and the plain file are refused
  // whatever their names.
  make_tree(w.dir / "tmp", {"cc-target-build1/debug/", "myproj-target/release/", "x-target-y/CACHEDIR.TAG",
                            "x-target-y/.rustc_info.json", "target/debug/", "mytarget/debug/",
                            "no-target-here/src/", "real/debug/", "linked-target -> real", "file-target"});
  w.groups({"rust"});
  std::vector<TargetDir> found = w.discover();
  EXPECT_EQ(path_set(found), (std::set<fs::path>{w.dir / "tmp/cc-target-build1", w.dir / "tmp/myproj-target",
                                                 w.dir / "tmp/x-target-y"}));
  for (const TargetDir& t : found) EXPECT_EQ(t.kind, TargetKind::TmpTarget);
}

TEST(ScanDiscover, CargoTargetFolderAndItsSharedSubfolders) {
  World w;
  // A folder qualifies by holding debug or release, and its subfolders are examined as well. That
  // gives proj and also proj/sub nested inside it, while shared is not offered itself but its two
  // projects are. The notes folder has no evidence, and linked would offer proj a second time.
  make_tree(w.home(), {".cargo-target/proj/debug/", ".cargo-target/shared/proj1/release/",
                       ".cargo-target/shared/proj2/release/", ".cargo-target/shared/notes/",
                       ".cargo-target/linked -> proj", ".cargo-target/proj/sub/debug/"});
  w.groups({"rust"});
  std::vector<TargetDir> found = w.discover();
  std::set<fs::path> expected = {w.home() / ".cargo-target/proj", w.home() / ".cargo-target/proj/sub",
                                 w.home() / ".cargo-target/shared/proj1",
                                 w.home() / ".cargo-target/shared/proj2"};
  EXPECT_EQ(path_set(found), expected);
  for (const TargetDir& t : found) EXPECT_EQ(t.kind, TargetKind::Target);
}

TEST(ScanDiscover, RootsAreWalkedOnceEachAndNestedHitsKeepTheFirstPlace) {
  World w;
  fs::path h = w.home();
  make_tree(h, {"src/app/target/debug/", "src/lib/target/debug/", "other/q/target/debug/", "alias -> src"});
  // Of five roots two add targets of their own. The alias leads to the same folder as src, src/app
  // lies inside src and could repeat its target, and missing does not exist.
  w.config.scan_dirs = {h / "src", h / "alias", h / "other", h / "src/app", h / "missing"};
  w.groups({"rust"});
  std::vector<TargetDir> found = w.discover();
  std::vector<fs::path> got = paths(found);
  // Asserted rather than expected, because the lines below index into the list and must not run on
  // a shorter one.
  ASSERT_EQ(got.size(), 3u);
  // The walk threads finish in no fixed order and the results are sorted by root alone, so the two
  // targets under src may swap places. The one under other must still come third.
  EXPECT_EQ(std::set<fs::path>(got.begin(), got.begin() + 2),
            (std::set<fs::path>{h / "src/app/target", h / "src/lib/target"}));
  EXPECT_EQ(got[2], h / "other/q/target");
}

TEST(ScanDiscover, NothingBelowANodeModulesFolderIsOfferedEvenFromARootInsideOne) {
  World w;
  fs::path h = w.home();
  // The installed tool has its own package.json beside dist and node_modules, so both would pass
  // as project output if the position inside an outer node_modules folder were not considered.
  make_tree(h, {"prefix/lib/node_modules/tool/package.json", "prefix/lib/node_modules/tool/dist/",
                "prefix/lib/node_modules/tool/node_modules/.bin/", "src/web/package.json",
                "src/web/node_modules/"});
  // The first root starts below the node_modules folder, where the walk's refusal to descend into
  // that name cannot help, so the root's own path has to be judged. The second root shows that the
  // others are still searched.
  w.config.scan_dirs = {h / "prefix/lib/node_modules/tool", h / "src"};
  w.groups({"node_modules", "build_output"});
  EXPECT_EQ(paths(w.discover()), std::vector<fs::path>{h / "src/web/node_modules"});
}

TEST(ScanDiscover, RootInsideADeviceFileSystemIsDropped) {
  World w;
  make_tree(w.dir.path(), {"x/CoreDevice/DeviceFS/p/target/debug/"});
  // The root itself is the device file system, so no parent folder is listed in which the walk
  // could recognise and skip it. The check has to be made on the root.
  w.config.scan_dirs = {w.dir / "x/CoreDevice/DeviceFS"};
  w.groups({"rust"});
  EXPECT_TRUE(w.discover().empty());
  w.config.scan_dirs = {w.dir / "x"};  // reached by the walk, the device file system is skipped too
  EXPECT_TRUE(w.discover().empty());
}

TEST(ScanDiscover, WalkTypesFollowTheGroups) {
  Config c;
  c.scan_groups = {"node_modules", "caches"};
  // Caches come from fixed places, so that group adds no type for the walk to look for.
  EXPECT_EQ(walk_types(c), std::vector<std::string>{"node_modules"});
  c.scan_groups = {"build_output", "rust"};
  std::vector<std::string> types = walk_types(c);
  // Leaving out node_modules takes one name away and ANY_BUILD_TYPE adds one, so the count equals
  // the size of the table again.
  ASSERT_EQ(types.size(), ARTIFACT_DIRS.size());  // every name but node_modules, and ANY_BUILD_TYPE
  // The target type comes first although rust is the second group listed, so the order of the
  // types does not follow the order of the groups.
  EXPECT_EQ(types.front(), "target");
  EXPECT_EQ(types[1], ".next");
  EXPECT_EQ(types.back(), ANY_BUILD_TYPE);
  c.scan_groups = {"rust"};
  EXPECT_EQ(walk_types(c), std::vector<std::string>{"target"});
  c.scan_groups = {"Rust"};  // keys are exact
  EXPECT_TRUE(walk_types(c).empty());
}

TEST(ScanDiscover, ToolchainsWithoutRustTargets) {
  World w;
  std::string stable = "stable-x86_64-unknown-linux-gnu";
  make_tree(w.home(), {".rustup/toolchains/1.70.0-x/", ".rustup/toolchains/" + std::string(stable) + "/",
                       "src/p/target/debug/"});
  // The settings file names the stable toolchain as the default, which is why just the other
  // installed one may be offered.
  write_file(w.home() / ".rustup/settings.toml", "default_toolchain = \"" + stable + "\"\n");
  make_tree(w.dir.path(), {"tmp/cc-target-1/debug/"});
  w.config.scan_dirs = {w.home() / "src"};
  w.groups({"toolchains"});
  std::vector<TargetDir> found = w.discover();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, w.home() / ".rustup/toolchains/1.70.0-x");
  EXPECT_EQ(found[0].kind, TargetKind::Toolchain);
}

TEST(ScanDiscover, SourcesComeInTheirOrder) {
  World w;
  fs::path h = w.home();
  // The same identifier is used for the device folder and in the tool's listing, because the
  // simulator is offered at the folder bearing the listed identifier.
  std::string udid = "0A1B2C3D-0000-4000-8000-00000000000F";
  make_tree(h,
            {"src/p/package.json", "src/p/node_modules/", ".cargo-target/a/debug/", ".cache/yarn/",
             ".rustup/toolchains/1.70.0-x/", "Library/Developer/CoreSimulator/Devices/" + udid + "/data/"});
  make_tree(w.dir.path(), {"tmp/cc-target-1/debug/"});
  // No installed toolchain matches this default, so 1.70.0-x remains free to be offered.
  write_file(h / ".rustup/settings.toml", "default_toolchain = \"stable\"\n");
  w.places.xcrun = fake_xcrun(w.dir / "bin/xcrun",
                              R"({"devices": {"r.iOS-17-2": [{"udid": ")" + udid +
                                  R"(", "name": "Phone", "state": "Shutdown", "isAvailable": true}]}})");
  w.config.scan_dirs = {h / "src"};
  // The groups are deliberately given in an order unlike the expected one, which shows that the
  // sequence of sources is fixed and does not follow the configuration.
  w.groups({"simulators", "toolchains", "caches", "node_modules", "rust"});
  std::vector<TargetDir> found = w.discover();
  std::vector<TargetKind> kinds;
  for (const TargetDir& t : found) kinds.push_back(t.kind);
  EXPECT_EQ(kinds,
            (std::vector<TargetKind>{TargetKind::NodeModules, TargetKind::TmpTarget, TargetKind::Target,
                                     TargetKind::Cache, TargetKind::Toolchain, TargetKind::Simulator}));
  EXPECT_EQ(found.back().path, h / "Library/Developer/CoreSimulator/Devices" / udid);
}

TEST(ScanDiscover, DuplicatesAndVanishedTargetsAreDropped) {
  World w;
  fs::path h = w.home();
  make_tree(h, {"src/gone/target/debug/", "src/kept/target/debug/", "lk -> src/kept"});
  // The simulator tool runs last; removing a walked target while it runs stands for a target
  // that vanishes while discovery is still under way.
  w.places.xcrun = fake_xcrun(w.dir / "bin/xcrun", R"({"devices": {}})",
                              "rm -r '" + (h / "src/gone/target").string() + "'");
  // The second root is another folder by its canonical path, but what it finds is not.
  w.config.scan_dirs = {h / "src", h / "lk"};
  // The simulators group is needed just to make the tool run, since its listing holds no devices
  // and adds no target.
  w.groups({"rust", "simulators"});
  std::vector<TargetDir> found = w.discover();
  // The kept target is reachable as src/kept/target and as lk/target. It is offered once, under
  // the path from the first root.
  EXPECT_EQ(paths(found), std::vector<fs::path>{h / "src/kept/target"});
}

TEST(ScanDiscover, DefaultPlacesUseTheHomeFolder) {
  TempDir h;
  // The home folder moves to the temporary one, and the variables below are cleared because any of
  // them set on the machine could send discovery elsewhere.
  testing::ScopedEnv home("HOME", h.path().string());
  testing::ScopedEnv cargo("CARGO_HOME", std::nullopt);
  testing::ScopedEnv tmp("DRUVO_TMP_DIR", std::nullopt);
  testing::ScopedEnv gomod("GOMODCACHE", std::nullopt);
  testing::ScopedEnv gopath("GOPATH", std::nullopt);
  testing::ScopedEnv ccache("CCACHE_DIR", std::nullopt);
  // A deque builds each guard in place and does not move the earlier ones as it grows, so the
  // guards need be neither copyable nor movable. They must outlive the calls below.
  std::deque<testing::ScopedEnv> tools;
  for (std::string_view v : tool_caches::VARIABLES) tools.emplace_back(std::string(v).c_str(), std::nullopt);
  make_tree(h.path(), {".cache/yarn/", ".cargo/registry/"});
  Config c;
  c.scan_groups = {"caches"};
  // With no places passed in, this call falls back on the standard ones, which are what the
  // changed environment shapes.
  EXPECT_EQ(path_set(scan_discover(c)), (std::set<fs::path>{h / ".cache/yarn", h / ".cargo/registry"}));
  DiscoverPlaces p = DiscoverPlaces::standard();
  EXPECT_EQ(p.tmp, fs::path("/tmp"));
  EXPECT_EQ(p.xcrun, fs::path("/usr/bin/xcrun"));
  EXPECT_EQ(p.rustup_home, h / ".rustup");
}

TEST(ScanDiscover, StandardPlacesReadTheToolVariables) {
  testing::ScopedEnv hf("HF_HOME", "/data/hf");
  testing::ScopedEnv torch("TORCH_HOME", "relative/torch");
  // Held as a copy that can be changed, because looking up a value with square brackets is not
  // allowed on a constant map.
  tool_caches::Env env = DiscoverPlaces::standard().tool_env;
  EXPECT_EQ(env["HF_HOME"], fs::path("/data/hf"));
  // The relative path is left out altogether instead of being kept as an empty entry. It is
  // checked with count because square brackets would insert the very key being asked about.
  EXPECT_EQ(env.count("TORCH_HOME"), 0u);
}

TEST(ScanDiscover, TheSharedTemporaryFolderCanBeMoved) {
  TempDir h;
  testing::ScopedEnv tmp("DRUVO_TMP_DIR", (h / "tmp").string());
  EXPECT_EQ(DiscoverPlaces::standard().tmp, h / "tmp");
  // A second guard on the same variable covers the first, and the two are undone in reverse order.
  // An empty value counts as unset, so the folder falls back to /tmp.
  testing::ScopedEnv empty("DRUVO_TMP_DIR", "");
  EXPECT_EQ(DiscoverPlaces::standard().tmp, fs::path("/tmp"));
}

TEST(IsTmpTargetName, Forms) {
  // The rule is "-target" at the end of the name or followed by another hyphen. Nothing need come
  // before it, so "-target" alone passes.
  for (const char* yes : {"cc-target-build1", "myproj-target", "x-target-y", "-target"})
    EXPECT_TRUE(is_tmp_target_name(yes)) << yes;
  // The first three have no hyphen before the word, and in the last two a letter follows it
  // directly, so "cc-targetx" fails where "cc-target-x" would pass.
  for (const char* no : {"target", "mytarget", "target-x", "cc-targetx", "x-targets"})
    EXPECT_FALSE(is_tmp_target_name(no)) << no;
}

}  // namespace
}  // namespace druvo
