// Runs the built `druvo` over a temporary home where some artifact-looking folders are not the
// user's to lose: build scripts and firmware tracked by git, a project marked with .druvokeep, an
// excluded folder, another user's folder in the shared temporary folder and a folder mounted
// from elsewhere. Whatever the command, they survive, and the scan says why they were kept.
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/druvo_home.h"
#include "tests/support/git_repo.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trees.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using druvo::testing::ProcessOutput;
using druvo::testing::write_bytes;
using druvo::testing::write_file;

// Checks both sides of a cleaning: files that must survive are compared by content, and folders
// that may go must be gone. SetUp() lays out both kinds for each test. Three tests then try to add
// another user's folder and a mount; without root they check the rest and end as skipped. The tree
// must be complete before druvo() runs, and age_tree() has to come after the last write, which
// would make files recent again. It sets the root separately because the iterator yields only what
// lies below it.
void age_tree(const fs::path& root, std::int64_t secs) {
  for (const auto& e : fs::recursive_directory_iterator(root)) testing::set_mtime(e.path(), secs);
  testing::set_mtime(root, secs);
}

class GuardsE2E : public druvo::testing::DruvoHome {
 protected:
  GuardsE2E() : DruvoHome("e2e-guards") {}

  void SetUp() override {
    // home/tmp is not among scan_dirs; druvo() passes it in DRUVO_TMP_DIR, and that brings the
    // targets there into the scan. The tilde stands for the temporary home, since druvo() sets
    // HOME to it.
    write_file(home / ".config/druvo/config.toml",
               "scan_dirs = [\"" + (home / "src").string() +
                   "\"]\nscan_groups = [\"rust\", \"node_modules\", \"build_output\"]\n"
                   "exclude_dirs = [\"~/src/excluded\"]\n");
    // Hand-written build scripts beside package.json, tracked, one with an edit not committed.
    write_file(home / "src/web/package.json", "{}");
    write_file(home / "src/web/build/deploy.sh", "deploy v1\n");
    write_bytes(home / "src/web/node_modules/left-pad/index.js", 40000);
    // node_modules is not among the tracked files, so within one repository build must stay while
    // node_modules may go.
    ASSERT_TRUE(testing::git_repo(home / "src/web", {"package.json", "build/deploy.sh"}));
    // Written after git_repo(), so the text on disk differs from what git holds, and a checkout
    // could not bring it back once deleted.
    write_file(home / "src/web/build/deploy.sh", "deploy v2, not committed\n");
    // Signed firmware in a Makefile project's target/release.
    write_file(home / "src/fw/Makefile", "all:\n");
    // The tracked file lies two levels down, yet it protects the whole of target: the scan must
    // report src/fw/target as kept.
    write_file(home / "src/fw/target/release/signed.bin", "signed");
    ASSERT_TRUE(testing::git_repo(home / "src/fw", {"Makefile", "target/release/signed.bin"}));
    // A project the user marked, and one excluded in the configuration.
    write_file(home / "src/venv-project/.druvokeep");
    write_file(home / "src/venv-project/package.json", "{}");
    // The marker stands in the project folder, not in node_modules itself, so it has to protect
    // what lies below it.
    write_file(home / "src/venv-project/node_modules/slow-to-install/index.js", "kept");
    write_file(home / "src/excluded/package.json", "{}");
    write_file(home / "src/excluded/node_modules/x/index.js", "excluded");
    // What may go.
    write_file(home / "src/free/package.json", "{}");
    write_bytes(home / "src/free/node_modules/react/index.js", 60000);
    write_file(home / "src/free/Cargo.toml", "[package]\n");
    write_bytes(home / "src/free/target/debug/free", 30000);
    // Has no Cargo.toml beside it, unlike src/free/target, and is still expected to be removed.
    write_bytes(home / "tmp/mine-target/debug/x", 1000);
  }

  // Root only: another user's target in the shared temporary folder and a folder bind-mounted
  // over a project's node_modules. Returns why they could not be made, or nothing.
  std::optional<std::string> add_foreign_and_mounted() {
    if (::geteuid() != 0) return "other users' folders and mounts need root (CI runs as root)";
    write_file(home / "tmp/theirs-target/release/app.tar.gz", "their release");
    auto nobody = testing::unprivileged_ids();
    // Only the folder itself changes hands; the file inside still belongs to the user running the
    // test. The owner of the target's top folder must therefore be enough to protect its contents.
    if (!nobody || ::chown((home / "tmp/theirs-target").c_str(), nobody->first, nobody->second) != 0)
      return "cannot hand a folder to another user";
    write_file(home / "elsewhere/lib/index.js", "mounted");
    write_file(home / "src/bound/package.json", "{}");
    // A bind mount needs an existing folder to cover.
    fs::create_directories(home / "src/bound/node_modules");
    // Held in a member so that the mount outlasts this method and is in place while the test body
    // runs.
    bind_ = std::make_unique<testing::BindMount>(home / "elsewhere", home / "src/bound/node_modules");
    if (!bind_->active()) return "mounting needs CAP_SYS_ADMIN";
    return std::nullopt;
  }

  // Pass false when the foreign folder and the mount were not set up, because their files may then
  // not exist.
  void expect_protected_files_survive(bool foreign_and_mounted) {
    EXPECT_EQ(testing::read_file(home / "src/web/build/deploy.sh"), "deploy v2, not committed\n");
    EXPECT_EQ(testing::read_file(home / "src/fw/target/release/signed.bin"), "signed");
    EXPECT_EQ(testing::read_file(home / "src/venv-project/node_modules/slow-to-install/index.js"), "kept");
    EXPECT_EQ(testing::read_file(home / "src/excluded/node_modules/x/index.js"), "excluded");
    if (foreign_and_mounted) {
      EXPECT_EQ(testing::read_file(home / "tmp/theirs-target/release/app.tar.gz"), "their release");
      // Read at the mount's source: a removal that went in through src/bound/node_modules would
      // have deleted this very file.
      EXPECT_EQ(testing::read_file(home / "elsewhere/lib/index.js"), "mounted");
    }
  }

  void expect_the_rest_removed() {
    EXPECT_FALSE(fs::exists(home / "src/free/node_modules"));
    EXPECT_FALSE(fs::exists(home / "src/free/target"));
    EXPECT_FALSE(fs::exists(home / "src/web/node_modules"));
    EXPECT_FALSE(fs::exists(home / "tmp/mine-target"));
  }

  // Members of a derived class are destroyed before those of its base, so this object goes before
  // `home` does.
  std::unique_ptr<testing::BindMount> bind_;
};

TEST_F(GuardsE2E, ScanSaysWhatItKeptAndWhy) {
  std::optional<std::string> skipped = add_foreign_and_mounted();
  ProcessOutput r = druvo({"scan"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The two are src/web/build and src/fw/target. The newlines on both sides require the message to
  // be a whole line of its own.
  EXPECT_NE(r.err.find("\nkept 2 folders that hold files tracked by git\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nkept 1 folder marked with .druvokeep\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("/src/web/build"), std::string::npos) << r.out;
  // An excluded folder is passed over in silence: it is not listed here, nor is it among the kept
  // folders expected below.
  EXPECT_EQ(r.out.find("excluded"), std::string::npos) << r.out;
  if (!skipped) {
    EXPECT_NE(r.err.find("\nkept 1 folder owned by another user\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nkept 1 folder that is or lies on a mount point\n"), std::string::npos) << r.err;
  }

  ProcessOutput j = druvo({"scan", "--json"});
  ASSERT_EQ(j.status, 0) << j.err;
  auto doc = nlohmann::json::parse(j.out);
  std::map<std::string, std::string> kept;
  for (const auto& k : doc["kept"]) kept[k["path"]] = k["reason"];
  // Compared as a whole, so a folder kept without cause fails the test just as a missing one does.
  std::map<std::string, std::string> expected = {
      {(home / "src/web/build").string(), "git_tracked"},
      {(home / "src/fw/target").string(), "git_tracked"},
      {(home / "src/venv-project/node_modules").string(), "keep_marker"},
  };
  if (!skipped) {
    expected[(home / "tmp/theirs-target").string()] = "other_user";
    expected[(home / "src/bound/node_modules").string()] = "mount_point";
  }
  EXPECT_EQ(kept, expected) << j.out;
  // Comes after the checks so that they have run by then; a failure among them still counts as a
  // failure, not as a skip.
  if (skipped) GTEST_SKIP() << "checked without the other user's folder and the mount: " << *skipped;
}

TEST_F(GuardsE2E, CleanRemovesEverythingElseAndNothingProtected) {
  std::optional<std::string> skipped = add_foreign_and_mounted();
  ProcessOutput r = druvo({"clean"});
  // EXPECT rather than ASSERT, so the files are examined even when the command fails. Keeping
  // folders back is no error, hence status 0.
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  expect_protected_files_survive(!skipped);
  expect_the_rest_removed();
  if (skipped) GTEST_SKIP() << "checked without the other user's folder and the mount: " << *skipped;
}

TEST_F(GuardsE2E, CleanOldRemovesEverythingOldElseAndNothingProtected) {
  std::optional<std::string> skipped = add_foreign_and_mounted();
  // Seconds since the Unix epoch, a moment years back and so far beyond the 30 days given to the
  // command.
  const std::int64_t long_ago = 1'500'000'000;
  // Without this the fresh folders could be spared for their age alone, and the survival checks
  // would pass with no guard at work.
  age_tree(home / "src", long_ago);
  age_tree(home / "tmp", long_ago);
  ProcessOutput r = druvo({"clean-old", "-d", "30"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  expect_protected_files_survive(!skipped);
  expect_the_rest_removed();
  if (skipped) GTEST_SKIP() << "checked without the other user's folder and the mount: " << *skipped;
}

// A repository libgit2 cannot read (a split index) tracking a hand-written build/notes.md, and a
// virtual environment holding a clone with a commit found nowhere else: neither is removed, and
// the scan says why each was kept.
TEST_F(GuardsE2E, AnUnreadableIndexAndARepositoryInsideATargetSurvive) {
  fs::path notes = home / "src/notes";
  write_file(notes / "package.json", "{}");
  write_file(notes / "build/notes.md", "my notes\n");
  ASSERT_TRUE(testing::git_repo(notes, {"package.json", "build/notes.md"}));
  // Has to follow git_repo(), since there must be an index before it can be split.
  ASSERT_TRUE(testing::git(notes, {"update-index", "--split-index"}));
  fs::path venv = home / "src/py/.venv";
  // What marks .venv as a virtual environment here; src/py holds no project file beside it.
  write_file(venv / "pyvenv.cfg", "home = /usr/bin\n");
  write_file(venv / "src/lib/setup.py", "");
  ASSERT_TRUE(testing::git_repo(venv / "src/lib", {"setup.py"}));
  write_file(venv / "src/lib/local.py", "only here\n");
  ASSERT_TRUE(testing::git(venv / "src/lib", {"add", "local.py"}));
  ASSERT_TRUE(testing::git(venv / "src/lib", {"commit", "-q", "-m", "local only"}));

  ProcessOutput r = druvo({"scan"});
  ASSERT_EQ(r.status, 0) << r.err;
  // SetUp() accounts for two of the three. The third is notes/build, which must be counted as
  // tracked although its index cannot be read.
  EXPECT_NE(r.err.find("\nkept 3 folders that hold files tracked by git\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nkept 1 folder that holds a git repository\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find(venv.string()), std::string::npos) << r.out;

  ProcessOutput j = druvo({"scan", "--json"});
  ASSERT_EQ(j.status, 0) << j.err;
  std::map<std::string, std::pair<std::string, std::string>> kept;
  nlohmann::json doc = nlohmann::json::parse(j.out);
  for (const auto& k : doc["kept"])
    kept[k["path"].get<std::string>()] = {k["reason"].get<std::string>(), k["why"].get<std::string>()};
  // A path that was not reported yields a pair of empty strings, so the comparison fails and
  // prints both sides.
  EXPECT_EQ(kept[(notes / "build").string()], (std::pair<std::string, std::string>{"git_tracked", "holds files tracked by git"}));
  // The explanation names the inner repository at .venv/src/lib, while the folder kept is the
  // whole .venv.
  EXPECT_EQ(kept[venv.string()], (std::pair<std::string, std::string>{
                                     "holds_repository", "holds a git repository at " + (venv / "src/lib").string()}));

  ProcessOutput c = druvo({"clean"});
  EXPECT_EQ(c.status, 0) << c.out << c.err;
  EXPECT_EQ(testing::read_file(notes / "build/notes.md"), "my notes\n");
  EXPECT_EQ(testing::read_file(venv / "src/lib/local.py"), "only here\n");
  // Reads the history back, which shows that the repository still works and not only that its
  // working files are there.
  EXPECT_TRUE(testing::git(venv / "src/lib", {"log", "-q", "--oneline", "-1"}));
  expect_protected_files_survive(false);
  // One repository with an unreadable index must not stop the cleaning of the other projects.
  expect_the_rest_removed();
}

}  // namespace
}  // namespace druvo
