#include "core/discover_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "core/cache.h"
#include "core/guards.h"
#include "core/link_census.h"
#include "tests/support/git_repo.h"
#include "tests/support/linked_projects.h"
#include "tests/support/size_trees.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::make_tree;
using testing::TempDir;
using testing::write_bytes;

// A home, a temporary folder and scan roots, all inside one temporary folder.
struct World {
  TempDir dir{"world"};
  DiscoverPlaces places;
  Config config;

  World() {
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "tmp");
    places.tmp = dir / "tmp";
    places.home = dir / "home";
    places.cargo_home = dir / "home/.cargo";
    places.rustup_home = dir / "home/.rustup";
    places.xcrun = dir / "no-xcrun";
    places.absolute_caches = {dir / "opt/homebrew/cache"};
    config.max_depth = 8;
  }
  fs::path home() const { return dir / "home"; }

  // What discovery with its guard pass followed by measurement gives: the yardstick of the
  // overlapped scan.
  MeasuredScan one_after_the_other() const {
    MeasuredScan out;
    Discovery found = discover_guarded(config, places);
    out.targets = std::move(found.targets);
    out.kept = std::move(found.kept);
    out.verified = scan_sizes(out.targets, Priority::Utility, &out.kept);
    return out;
  }
  MeasuredScan overlapped(CacheUse use = CacheUse::Ignore) const {
    return discover_and_measure(config, places, Priority::Utility, use);
  }
};

// A small JavaScript project whose node_modules holds `bytes` bytes.
void node_project(const fs::path& project, std::uint64_t bytes) {
  testing::write_file(project / "package.json", "{}");
  write_bytes(project / "node_modules" / "pkg" / "index.js", bytes);
}

// Every kind of source and every rule the end of discovery applies: two roots (one inside the
// other, so targets are found twice), a scan root inside a cache (a target inside a target), a root
// inside a node_modules folder, a Rust target folder, a /tmp target and a cache. Every target has
// its own size, so the size order is the same whichever worker found what first.
void make_varied(World& w) {
  fs::path h = w.home();
  for (int i = 0; i < 40; ++i) node_project(h / "src" / ("batch-" + std::to_string(i % 4)) / ("app-" + std::to_string(i)), 4'096 * (i + 3));
  node_project(h / "src/app", 4'096 * 100);
  write_bytes(h / "work/engine/target/debug/engine", 4'096 * 101);
  testing::write_file(h / "work/engine/Cargo.toml", "[package]\n");
  make_tree(h, {"work/engine/target/debug/self -> .", "work/link-to-src -> ../src"});
  // ~/.cache/yarn is a cache target, and a scan root: its project's node_modules lies inside it.
  write_bytes(h / ".cache/yarn/v6/blob", 4'096 * 102);
  node_project(h / ".cache/yarn/v6/tool", 4'096 * 110);
  node_project(h / "lib/node_modules/x/proj", 4'096 * 104);
  write_bytes(w.dir / "tmp/cc-target-1/release/out", 4'096 * 105);
  w.config.scan_dirs = {h / "src", h / "work", h / "src/app", h / ".cache/yarn", h / "lib/node_modules/x"};
  w.config.scan_groups = {"rust", "node_modules", "build_output", "caches"};
}

TEST(DiscoverAndMeasure, SameTargetsSizesTimesAndOrderAsDiscoveryThenMeasurement) {
  World w;
  make_varied(w);
  MeasuredScan expected = w.one_after_the_other();
  MeasuredScan got = w.overlapped();
  ASSERT_EQ(expected.targets.size(), 45u) << "40 projects, src/app, the Rust target, yarn and its project, /tmp";
  EXPECT_EQ(got.targets, expected.targets);
  EXPECT_EQ(got.verified, expected.verified);
  EXPECT_TRUE(got.kept.empty());
  EXPECT_TRUE(expected.kept.empty());

  // The cache that holds a scanned project is published without the project's node_modules.
  fs::path yarn = w.home() / ".cache/yarn", inner = yarn / "v6/tool/node_modules";
  auto at = [&](const fs::path& p) {
    for (const TargetDir& t : got.targets)
      if (t.path == p) return t;
    ADD_FAILURE() << p << " missing";
    return TargetDir{};
  };
  EXPECT_EQ(at(inner).size, testing::figures(inner).bytes);
  EXPECT_EQ(at(yarn).size, testing::figures(yarn).bytes - testing::figures(inner).bytes);
  EXPECT_TRUE(at(yarn).id.known());
}

std::vector<fs::path> paths_of(const std::vector<TargetDir>& targets) {
  std::vector<fs::path> out;
  for (const TargetDir& t : targets) out.push_back(t.path);
  return out;
}

std::vector<KeptDir> by_path(std::vector<KeptDir> kept) {
  std::sort(kept.begin(), kept.end(), [](const KeptDir& a, const KeptDir& b) { return a.path < b.path; });
  return kept;
}

TEST(DiscoverAndMeasure, TheGuardPassKeepsBackWhatDiscoveryKeepsBack) {
  World w;
  fs::path h = w.home(), src = h / "src";
  // Offered: projects of distinct sizes, so that the size order is fixed.
  for (int i = 0; i < 12; ++i) node_project(src / ("plain-" + std::to_string(i)), 4'096 * (i + 3));
  // A project under git whose node_modules holds a tracked file, and one whose dist is tracked.
  node_project(src / "vendored", 4'096 * 30);
  testing::write_file(src / "vendored/node_modules/patched.js", "x");
  make_tree(src / "site", {"package.json", "dist/app.js"});
  ASSERT_TRUE(testing::git_repo(src / "vendored", {"package.json", "node_modules/patched.js"}));
  ASSERT_TRUE(testing::git_repo(src / "site", {"package.json", "dist/app.js"}));
  // A keep marker in a project folder and one inside a node_modules.
  node_project(src / "pinned", 4'096 * 31);
  testing::write_file(src / "pinned/.druvokeep", "");
  node_project(src / "frozen", 4'096 * 32);
  testing::write_file(src / "frozen/node_modules/.druvokeep", "");
  // Excluded by the user: by a pattern on a folder above, and through a link into an excluded place.
  node_project(src / "old/legacy", 4'096 * 33);
  node_project(h / "attic/relic", 4'096 * 34);
  make_tree(src, {"relic-link -> ../attic/relic"});
  w.config.exclude_dirs = {"old", (h / "attic").string()};
  // Two projects share their packages by hard links with a store that is a cache target of its own.
  testing::LinkedProjects linked = testing::make_linked_projects(src / "pnpm", h / ".local/share/pnpm/store");
  testing::write_file(src / "pnpm/alpha/package.json", "{}");
  testing::write_file(src / "pnpm/beta/package.json", "{}");
  w.config.scan_dirs = {src, src / "relic-link"};
  w.config.scan_groups = {"node_modules", "build_output", "caches"};

  MeasuredScan expected = w.one_after_the_other();
  MeasuredScan got = w.overlapped();
  EXPECT_EQ(got.targets, expected.targets);
  EXPECT_EQ(got.verified, expected.verified);
  // Kept folders come in the order the walk's workers found them, which differs from run to run.
  EXPECT_EQ(by_path(got.kept), by_path(expected.kept));
  LinkCensus got_census = LinkCensus::of(got.targets), expected_census = LinkCensus::of(expected.targets);
  EXPECT_EQ(got_census.freed_together(paths_of(got.targets)), expected_census.freed_together(paths_of(expected.targets)));

  // The fixture holds what it is meant to: each guard kept its folder back, the excluded ones are
  // neither offered nor reported, and the linked targets share bytes.
  std::map<fs::path, KeepReason> kept;
  for (const KeptDir& k : got.kept) kept[k.path] = k.reason;
  EXPECT_EQ(kept, (std::map<fs::path, KeepReason>{{src / "vendored/node_modules", KeepReason::GitTracked},
                                                  {src / "site/dist", KeepReason::GitTracked},
                                                  {src / "pinned/node_modules", KeepReason::KeepMarker},
                                                  {src / "frozen/node_modules", KeepReason::KeepMarker}}));
  std::vector<fs::path> offered = paths_of(got.targets);
  std::sort(offered.begin(), offered.end());
  std::vector<fs::path> want = {linked.a, linked.b, linked.store};
  for (int i = 0; i < 12; ++i) want.push_back(src / ("plain-" + std::to_string(i)) / "node_modules");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(offered, want);
  for (const TargetDir& t : got.targets) {
    EXPECT_TRUE(t.id.known()) << t.path;
    EXPECT_EQ(t.id, dir_id(t.path)) << t.path;
    EXPECT_EQ(t.under_scan_root, t.path != linked.store) << t.path;
    EXPECT_EQ(t.shared > 0, t.path == linked.a || t.path == linked.b || t.path == linked.store) << t.path;
  }
  EXPECT_EQ(got_census.freed_together({linked.a, linked.b, linked.store}), linked.linked);
}

TEST(DiscoverAndMeasure, ATargetHoldingARepositoryIsKeptByBothScans) {
  World w;
  fs::path src = w.home() / "src";
  // `pip install -e git+...` clones into the environment's src folder; the clone has a commit of
  // its own that exists nowhere else.
  fs::path venv = src / "py/.venv";
  testing::write_file(venv / "pyvenv.cfg", "home = /usr/bin\n");
  write_bytes(venv / "lib/python3.11/site-packages/x.py", 4'096 * 5);
  make_tree(venv / "src/lib", {"setup.py"});
  ASSERT_TRUE(testing::git_repo(venv / "src/lib", {"setup.py"}));
  testing::write_file(venv / "src/lib/local.py", "not pushed");
  ASSERT_TRUE(testing::git(venv / "src/lib", {"add", "local.py"}));
  ASSERT_TRUE(testing::git(venv / "src/lib", {"commit", "-q", "-m", "local only"}));
  // Mix's deps folder holding a git dependency linked as a submodule would be: a .git file.
  testing::write_file(src / "ex/mix.exs", "");
  testing::write_file(src / "ex/deps/plug/.git", "gitdir: ../../../.git/modules/plug\n");
  write_bytes(src / "ex/deps/plug/lib/plug.ex", 4'096 * 6);
  // Beside them, what may go.
  node_project(src / "web", 4'096 * 7);
  testing::write_file(src / "py2/.venv/pyvenv.cfg", "home = /usr/bin\n");
  w.config.scan_dirs = {src};
  w.config.scan_groups = {"node_modules", "build_output"};

  for (const MeasuredScan& scan : {w.overlapped(), w.one_after_the_other()}) {
    std::vector<fs::path> offered = paths_of(scan.targets);
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<fs::path>{src / "py2/.venv", src / "web/node_modules"}));
    EXPECT_EQ(by_path(scan.kept),
              by_path({KeptDir{src / "ex/deps", TargetKind::Build, KeepReason::HoldsRepository, (src / "ex/deps/plug").string()},
                       KeptDir{venv, TargetKind::Build, KeepReason::HoldsRepository, (venv / "src/lib").string()}}));
  }
}

TEST(DiscoverAndMeasure, ManyRunsAgreeWithEachOther) {
  // Worker timing changes which target is found and measured first, never the outcome.
  World w;
  make_varied(w);
  MeasuredScan first = w.overlapped();
  for (int run = 0; run < 5; ++run) {
    MeasuredScan again = w.overlapped();
    EXPECT_EQ(again.targets, first.targets) << "run " << run;
    EXPECT_EQ(again.verified, first.verified) << "run " << run;
  }
}

TEST(DiscoverAndMeasure, WithoutWalkedGroupsOnlyTheFixedPlacesAreMeasured) {
  World w;
  write_bytes(w.home() / ".cache/pip/wheel", 20'000);
  node_project(w.home() / "src/app", 8'000);
  w.config.scan_dirs = {w.home() / "src"};
  w.config.scan_groups = {"caches"};
  MeasuredScan got = w.overlapped();
  ASSERT_EQ(got.targets.size(), 1u);
  EXPECT_EQ(got.targets[0].path, w.home() / ".cache/pip");
  EXPECT_EQ(got.targets[0].size, testing::figures(w.home() / ".cache/pip").bytes);
  EXPECT_EQ(got.verified.at(w.home() / ".cache/pip"), testing::figures(w.home() / ".cache/pip").newest);

  w.config.scan_groups = {};
  EXPECT_TRUE(w.overlapped().targets.empty());
}

// The process-wide cache starts empty in a home of the test's own.
class DiscoverAndMeasureWithCache : public ::testing::Test {
 protected:
  void SetUp() override { cache::load(); }
  TempDir home_{"home"};
  testing::ScopedEnv env_{"HOME", home_.path().string()};
};

TEST_F(DiscoverAndMeasureWithCache, ConsultingAnswersCachedTargetsAndStoresWalkedOnes) {
  World w;
  fs::path cached = w.home() / "src/a/node_modules", walked = w.home() / "src/b/node_modules";
  node_project(w.home() / "src/a", 40'000);
  node_project(w.home() / "src/b", 20'000);
  w.config.scan_dirs = {w.home() / "src"};
  w.config.scan_groups = {"node_modules"};
  cache::put_measurement(cached, TargetKind::NodeModules, 12'345, Timestamp{1'000, 0});

  MeasuredScan ignored = w.overlapped(CacheUse::Ignore);
  ASSERT_EQ(ignored.targets.size(), 2u);
  EXPECT_EQ(ignored.targets[0].path, cached);
  EXPECT_EQ(ignored.targets[0].size, testing::figures(cached).bytes) << "the command line measures afresh";
  EXPECT_FALSE(cache::measurement_of(walked, TargetKind::NodeModules)) << "and stores nothing";

  MeasuredScan consulted = w.overlapped(CacheUse::Consult);
  ASSERT_EQ(consulted.targets.size(), 2u);
  EXPECT_EQ(consulted.targets[0].path, walked);
  EXPECT_EQ(consulted.targets[1].path, cached);
  EXPECT_EQ(consulted.targets[1].size, 12'345u) << "the cached size, not a walk";
  EXPECT_EQ(consulted.targets[1].modified, (Timestamp{1'000, 0}));
  auto stored = cache::measurement_of(walked, TargetKind::NodeModules);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->first, consulted.targets[0].size);
  EXPECT_EQ(stored->first, testing::figures(walked).bytes);
}

}  // namespace
}  // namespace druvo
