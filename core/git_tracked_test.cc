#include "core/git_tracked.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>

#include "tests/support/btrfs_volume.h"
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

using State = GitAnswer::State;

std::vector<State> states(const std::vector<fs::path>& candidates, const fs::path& git = DEFAULT_GIT_PROGRAM) {
  std::vector<State> out;
  for (const GitAnswer& a : git_answers(candidates, git)) out.push_back(a.state);
  return out;
}

bool tracked(const fs::path& p) { return git_answers({p}).at(0).state == State::Tracked; }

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
  EXPECT_EQ(states({app / "build", app / "build/gen", app / "node_modules", app / "dist", app / "target",
                    app / "staged", app / "dist2"}),
            (std::vector<State>{State::Tracked, State::Untracked, State::Tracked, State::Untracked, State::Tracked,
                                State::Tracked, State::Untracked}));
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
  EXPECT_EQ(states({super / "build", super / "build/dist", super / "build/untracked-out"}),
            (std::vector<State>{State::Tracked, State::Tracked, State::Untracked}));
}

TEST(GitTracked, ABrokenRepositoryKeepsItsCandidatesAndABareOrMissingOneTracksNothing) {
  TempDir tmp("broken");
  // An index that neither libgit2 nor git can read.
  fs::path corrupt = tmp / "corrupt";
  make_tree(corrupt, {"build/a.sh"});
  ASSERT_TRUE(git_repo(corrupt, {"build/a.sh"}));
  write_file(corrupt / ".git/index", "DIRC garbage that is no index");

  fs::path dangling = tmp / "dangling";
  make_tree(dangling, {"build/a.sh"});
  write_file(dangling / ".git", "gitdir: /nonexistent/druvo/gitdir\n");

  // A bare repository where a work tree's .git would be: no index, nothing tracked.
  fs::path bare = tmp / "bare";
  fs::create_directories(bare);
  ASSERT_TRUE(git(bare, {"init", "-q", "--bare", ".git"}));
  make_tree(bare, {"build/"});

  make_tree(tmp.path(), {"plain/build/"});
  std::vector<GitAnswer> answers = git_answers({corrupt / "build", dangling / "build", bare / "build",
                                                tmp / "plain/build", tmp / "vanished/build"});
  std::vector<State> got;
  for (const GitAnswer& a : answers) got.push_back(a.state);
  EXPECT_EQ(got, (std::vector<State>{State::Unreadable, State::Unreadable, State::Untracked, State::Untracked,
                                     State::Untracked}));
  // The reason names the repository and what both readers said.
  EXPECT_NE(answers[0].why.find(corrupt.string() + ": "), std::string::npos) << answers[0].why;
  EXPECT_NE(answers[0].why.find("git: "), std::string::npos) << answers[0].why;
  EXPECT_NE(answers[1].why.find(dangling.string() + ": "), std::string::npos) << answers[1].why;
}

// A repository state for the table below: made under `root`, it answers the candidate to ask
// about.
struct RepositoryCase {
  std::string name;
  std::function<fs::path(const fs::path& root)> make;
  State with_git;     // when the git program is there to ask
  State without_git;  // when it is not
};

// A project whose build/notes.md is committed, with `then` run in it afterwards.
fs::path notes_project(const fs::path& root, const std::vector<std::vector<std::string>>& then = {}) {
  fs::path p = root / "p";
  make_tree(p, {"README", "build/notes.md", "src/a.c"});
  EXPECT_TRUE(git_repo(p, {"README", "build/notes.md", "src/a.c"}));
  for (const auto& args : then) EXPECT_TRUE(git(p, args));
  return p / "build";
}

// A monorepo tracking web/build/a, whose web folder gets a `.git` entry of its own from `nearer`.
fs::path monorepo(const fs::path& root, const std::function<void(const fs::path& web)>& nearer) {
  fs::path mono = root / "mono";
  make_tree(mono, {"web/build/a", "web/package.json"});
  EXPECT_TRUE(git_repo(mono, {"web/build/a", "web/package.json"}));
  nearer(mono / "web");
  return mono / "web/build";
}

std::vector<RepositoryCase> repository_cases() {
  return {
      {"split index", [](const fs::path& r) { return notes_project(r, {{"update-index", "--split-index"}}); },
       State::Tracked, State::Unreadable},
      {"sparse index",
       [](const fs::path& r) {
         return notes_project(r, {{"sparse-checkout", "init", "--cone", "--sparse-index"},
                                  {"sparse-checkout", "set", "build"}});
       },
       State::Tracked, State::Unreadable},
      {"index trailer of zeros (index.skipHash)",
       [](const fs::path& r) {
         fs::path build = notes_project(r);
         fs::path index = build.parent_path() / ".git/index";
         std::fstream f(index, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(-20, std::ios::end);
         f.write(std::string(20, '\0').data(), 20);
         return build;
       },
       State::Tracked, State::Unreadable},
      {"SHA-256 repository",
       [](const fs::path& r) {
         fs::path p = r / "p";
         make_tree(p, {"build/notes.md"});
         EXPECT_TRUE(git(p, {"init", "-q", "--object-format=sha256"}));
         EXPECT_TRUE(git(p, {"add", "build/notes.md"}));
         EXPECT_TRUE(git(p, {"commit", "-q", "-m", "notes"}));
         return p / "build";
       },
       State::Tracked, State::Unreadable},
      // git refuses an extension it does not know as well: the candidate is kept either way.
      {"unknown extensions.foo",
       [](const fs::path& r) {
         return notes_project(r, {{"config", "core.repositoryformatversion", "1"}, {"config", "extensions.foo", "bar"}});
       },
       State::Unreadable, State::Unreadable},
      {"empty nearer .git folder",
       [](const fs::path& r) { return monorepo(r, [](const fs::path& web) { fs::create_directories(web / ".git"); }); },
       State::Tracked, State::Tracked},
      {"nearer fresh git init",
       [](const fs::path& r) { return monorepo(r, [](const fs::path& web) { EXPECT_TRUE(git(web, {"init", "-q"})); }); },
       State::Tracked, State::Tracked},
      {"worktree .git file naming a gone folder",
       [](const fs::path& r) {
         fs::path main = r / "main";
         make_tree(main, {"README"});
         EXPECT_TRUE(git_repo(main, {"README"}));
         EXPECT_TRUE(git(main, {"worktree", "add", "-b", "side", (r / "side").string()}));
         make_tree(r / "side", {"build/out.o"});
         fs::remove_all(main);
         return r / "side/build";
       },
       State::Unreadable, State::Unreadable},
      // A submodule whose own index lists nothing: its parent's index holds its root.
      {"submodule root",
       [](const fs::path& r) {
         make_tree(r / "lib", {"src/a.c"});
         EXPECT_TRUE(git_repo(r / "lib", {"src/a.c"}));
         fs::path super = r / "super";
         make_tree(super, {"package.json"});
         EXPECT_TRUE(git_repo(super, {"package.json"}));
         EXPECT_TRUE(git(super, {"submodule", "add", "-q", (r / "lib").string(), "build"}));
         EXPECT_TRUE(git(super / "build", {"rm", "-r", "-q", "--cached", "."}));
         return super / "build";
       },
       State::Tracked, State::Tracked},
      {"file only git added, split index",
       [](const fs::path& r) {
         fs::path build = notes_project(r, {{"update-index", "--split-index"}});
         make_tree(build.parent_path(), {"staged/x"});
         EXPECT_TRUE(git(build.parent_path(), {"add", "staged/x"}));
         return build.parent_path() / "staged";
       },
       State::Tracked, State::Unreadable},
  };
}

TEST(GitTracked, RepositoriesLibgit2CannotReadAreAskedOfGitOrKept) {
  std::optional<fs::path> real_git = testing::find_tool("git");
  ASSERT_TRUE(real_git) << "git is not installed (scripts/setup.sh installs it)";
  for (const RepositoryCase& c : repository_cases()) {
    TempDir tmp("state");
    fs::path candidate = c.make(tmp.path());
    ASSERT_TRUE(fs::is_directory(candidate)) << c.name;
    GitAnswer with = git_answers({candidate}, *real_git).at(0);
    EXPECT_EQ(with.state, c.with_git) << c.name << ": " << with.why;
    GitAnswer without = git_answers({candidate}, tmp / "no-git-here").at(0);
    EXPECT_EQ(without.state, c.without_git) << c.name << ": " << without.why;
    if (without.state == State::Unreadable) EXPECT_FALSE(without.why.empty()) << c.name;
  }
}

// A stand-in for git that notes every start in `log` and fails.
fs::path recording_git(const fs::path& dir, const fs::path& log) {
  fs::path program = dir / "fake-git";
  write_file(program, "#!/bin/sh\necho \"$@\" >> '" + log.string() + "'\necho 'fatal: fake git' >&2\nexit 128\n");
  ::chmod(program.c_str(), 0755);
  return program;
}

TEST(GitTracked, AReadableRepositoryIsReadWithoutStartingGit) {
  TempDir tmp("fast");
  fs::path log = tmp / "git-runs";
  fs::path fake = recording_git(tmp.path(), log);
  fs::path plain = notes_project(tmp / "plain");
  fs::path split = notes_project(tmp / "split", {{"update-index", "--split-index"}});

  EXPECT_EQ(git_answers({plain}, fake).at(0), (GitAnswer{State::Tracked, {}}));
  EXPECT_FALSE(fs::exists(log)) << "git was started for a repository libgit2 reads";

  // Only what libgit2 cannot read starts it; its refusal keeps the candidate, with its words.
  GitAnswer refused = git_answers({split}, fake).at(0);
  EXPECT_EQ(refused.state, State::Unreadable);
  EXPECT_NE(refused.why.find("git: fatal: fake git"), std::string::npos) << refused.why;
  EXPECT_EQ(testing::read_file(log), "-c core.fsmonitor=false -c core.untrackedCache=false -c core.hooksPath=/dev/null "
                                     "--no-optional-locks ls-files -z\n");
}

TEST(GitTracked, AnotherUsersRepositoryThatGitRefusesIsKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a repository to another user needs root (CI runs as root)";
  std::optional<fs::path> real_git = testing::find_tool("git");
  ASSERT_TRUE(real_git);
  auto nobody = testing::unprivileged_ids();
  ASSERT_TRUE(nobody);
  TempDir tmp("owner");
  fs::path build = notes_project(tmp.path(), {{"update-index", "--split-index"}});
  for (const auto& e : fs::recursive_directory_iterator(tmp / "p"))
    ASSERT_EQ(::lchown(e.path().c_str(), nobody->first, nobody->second), 0);
  ASSERT_EQ(::lchown((tmp / "p").c_str(), nobody->first, nobody->second), 0);
  // git refuses a repository of another user ("dubious ownership"); Druvo never lifts that.
  GitAnswer answer = git_answers({build}, *real_git).at(0);
  EXPECT_EQ(answer.state, State::Unreadable);
  EXPECT_NE(answer.why.find("dubious ownership"), std::string::npos) << answer.why;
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
  std::vector<bool> got;
  for (const GitAnswer& a : git_answers(candidates)) got.push_back(a.state == State::Tracked);
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace druvo

namespace druvo {
namespace {

// Sets a file's modification time `secs` seconds into the past.
void age(const std::filesystem::path& file, int secs) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - secs, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// A folder's device and `.git` entry that the caller read a moment ago are taken as read: the
// search stops where the devices differ, and a noted entry counts whatever is on disk.
TEST(RepositoryLocator, TakesWhatTheCallerNoted) {
  TempDir t;
  make_tree(t.path(), {"repo/.git/HEAD", "repo/app/node_modules/"});
  std::string repo = fs::canonical(t / "repo").native(), app = repo + "/app", candidate = app + "/node_modules";
  {
    RepositoryLocator locator;
    EXPECT_EQ(locator.repositories_of(candidate), std::vector<fs::path>{repo});
  }
  {
    RepositoryLocator locator;
    struct stat st {};
    ASSERT_EQ(::lstat(candidate.c_str(), &st), 0);
    locator.note_device(app, static_cast<std::uint64_t>(st.st_dev) + 1);
    EXPECT_TRUE(locator.repositories_of(candidate).empty()) << "another device: the search stops";
  }
  {
    RepositoryLocator locator;
    locator.note_git_entry(app, true);
    locator.note_git_entry(repo, false);
    EXPECT_EQ(locator.repositories_of(candidate), std::vector<fs::path>{app});
  }
}

TEST(FreshGitAnswers, AnUnchangedIndexIsReadOnceAndAChangedOneAgain) {
  TempDir tmp("fresh");
  fs::path app = tmp / "app";
  make_tree(app, {"README", "a/node_modules/x", "b/node_modules/y", "c/node_modules/z"});
  ASSERT_TRUE(git_repo(app, {"README"}));
  age(app / ".git/index", 3600);

  FreshGitAnswers answers;
  for (const char* name : {"a", "b", "c"})
    EXPECT_EQ(answers.answer_for((app / name / "node_modules").native()).state, State::Untracked) << name;
  EXPECT_EQ(answers.reads(), 1u) << "one reading for every candidate of an unchanged index";

  // Staged between two removals: the changed index is read again, and the stage counts.
  ASSERT_TRUE(git(app, {"add", "-f", "c/node_modules/z"}));
  EXPECT_EQ(answers.answer_for((app / "c/node_modules").native()).state, State::Tracked);
  EXPECT_EQ(answers.reads(), 2u);

  // Written a moment ago: a second write within the same instant could keep its time and size,
  // so such an index is never answered from memory.
  EXPECT_EQ(answers.answer_for((app / "b/node_modules").native()).state, State::Untracked);
  EXPECT_EQ(answers.answer_for((app / "a/node_modules").native()).state, State::Untracked);
  EXPECT_EQ(answers.reads(), 4u);

  // A repository made inside since: located afresh, and its own index asked too.
  age(app / ".git/index", 3600);
  ASSERT_TRUE(git_repo(app / "a", {"node_modules/x"}));
  EXPECT_EQ(answers.answer_for((app / "a/node_modules").native()).state, State::Tracked);
}

}  // namespace
}  // namespace druvo
