#include "core/git_tracked.h"

#include <gtest/gtest.h>

#include "tests/support/git_repo.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::git;
using testing::git_repo;
using testing::make_tree;
using testing::TempDir;
using testing::write_file;

bool tracked(const fs::path& p) { return holds_tracked_files({p}).at(0); }

TEST(GitTracked, AFolderHoldingACommittedOrStagedFileIsTracked) {
  TempDir tmp("git");
  fs::path app = tmp / "app";
  make_tree(app, {"package.json", "build/make.sh", "build/gen/out.js", "node_modules/left-pad/index.js",
                  "dist/bundle.js", "build.gradle", "build-tools/x", "target/release/fw.bin", "staged/a"});
  ASSERT_TRUE(git_repo(app, {"package.json", "build/make.sh", "node_modules", "build.gradle", "build-tools/x",
                             "target/release/fw.bin"}));
  ASSERT_TRUE(git(app, {"add", "staged/a"}));  // in the index, not committed
  // A sibling whose name only begins like the candidate's ("build.gradle", "build-tools") says
  // nothing about it; "dist" holds nothing tracked at all.
  make_tree(app, {"dist2/"});
  EXPECT_EQ(holds_tracked_files({app / "build", app / "build/gen", app / "node_modules", app / "dist",
                                 app / "target", app / "staged", app / "dist2"}),
            (std::vector<bool>{true, false, true, false, true, true, false}));
}

TEST(GitTracked, ASiblingSharingThePrefixDoesNotMakeAFolderTracked) {
  TempDir tmp("prefix");
  fs::path p = tmp / "p";
  make_tree(p, {"build.gradle", "build-tools/x", "build/out.o"});
  ASSERT_TRUE(git_repo(p, {"build.gradle", "build-tools/x"}));
  EXPECT_FALSE(tracked(p / "build"));
}

TEST(GitTracked, TheRepositoryIsFoundThroughASymbolicLinkAboveTheCandidate) {
  TempDir tmp("link");
  make_tree(tmp.path(), {"real/proj/build/script.sh", "roots/proj -> ../real/proj"});
  ASSERT_TRUE(git_repo(tmp / "real/proj", {"build/script.sh"}));
  EXPECT_TRUE(tracked(tmp / "roots/proj/build"));
}

TEST(GitTracked, AWorktreeIsReadThroughItsOwnIndex) {
  TempDir tmp("worktree");
  fs::path main = tmp / "main";
  make_tree(main, {"README"});
  ASSERT_TRUE(git_repo(main, {"README"}));
  ASSERT_TRUE(git(main, {"worktree", "add", "-q", "-b", "side", (tmp / "side").string()}));
  make_tree(tmp / "side", {"build/keep.sh", "out/x"});
  ASSERT_TRUE(git(tmp / "side", {"add", "build/keep.sh"}));
  EXPECT_TRUE(tracked(tmp / "side/build"));
  EXPECT_FALSE(tracked(tmp / "side/out"));
  // The main work tree's index does not hold the worktree's staged file.
  make_tree(main, {"build/"});
  EXPECT_FALSE(tracked(main / "build"));
}

TEST(GitTracked, ASubmoduleIsTrackedItselfAndThroughItsOwnIndex) {
  TempDir tmp("submodule");
  make_tree(tmp / "lib", {"dist/lib.js", "src/a.c"});
  ASSERT_TRUE(git_repo(tmp / "lib", {"dist/lib.js", "src/a.c"}));
  fs::path super = tmp / "super";
  make_tree(super, {"package.json"});
  ASSERT_TRUE(git_repo(super, {"package.json"}));
  ASSERT_TRUE(git(super, {"submodule", "add", "-q", (tmp / "lib").string(), "build"}));
  make_tree(super, {"build/untracked-out/x"});
  // The submodule checked out where a build folder would be, a tracked folder inside it, and an
  // untracked folder inside it.
  EXPECT_EQ(holds_tracked_files({super / "build", super / "build/dist", super / "build/untracked-out"}),
            (std::vector<bool>{true, true, false}));
}

TEST(GitTracked, ABrokenMissingOrBareRepositoryKnowsNoTrackedFiles) {
  TempDir tmp("broken");
  fs::path corrupt = tmp / "corrupt";
  make_tree(corrupt, {"build/a.sh"});
  ASSERT_TRUE(git_repo(corrupt, {"build/a.sh"}));
  write_file(corrupt / ".git/index", "DIRC garbage that is no index");

  fs::path dangling = tmp / "dangling";
  make_tree(dangling, {"build/a.sh"});
  write_file(dangling / ".git", "gitdir: /nonexistent/druvo/gitdir\n");

  // A bare repository where a work tree's .git would be.
  fs::path bare = tmp / "bare";
  fs::create_directories(bare);
  ASSERT_TRUE(git(bare, {"init", "-q", "--bare", ".git"}));
  make_tree(bare, {"build/"});

  make_tree(tmp.path(), {"plain/build/"});
  EXPECT_EQ(holds_tracked_files({corrupt / "build", dangling / "build", bare / "build", tmp / "plain/build",
                                 tmp / "vanished/build"}),
            (std::vector<bool>{false, false, false, false, false}));
}

TEST(GitTracked, ManyCandidatesOfManyRepositoriesAreAnsweredInOrder) {
  TempDir tmp("many");
  std::vector<fs::path> candidates;
  std::vector<bool> expected;
  for (int i = 0; i < 6; ++i) {
    fs::path repo = tmp / ("p" + std::to_string(i));
    make_tree(repo, {"build/a", "dist/b"});
    ASSERT_TRUE(git_repo(repo, {i % 2 == 0 ? "build/a" : "dist/b"}));
    candidates.push_back(repo / "build");
    expected.push_back(i % 2 == 0);
    candidates.push_back(repo / "dist");
    expected.push_back(i % 2 != 0);
  }
  EXPECT_EQ(holds_tracked_files(candidates), expected);
}

}  // namespace
}  // namespace druvo
