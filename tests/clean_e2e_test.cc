// Runs the built `druvo clean` and `druvo clean-old` over a temporary home holding real-looking
// projects, and checks what is removed, what stays, and what the user is told.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/timestamp.h"
#include "tests/druvo_home.h"
#include "tests/support/clean_lock_holder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trees.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using druvo::testing::ProcessOutput;
using druvo::testing::write_bytes;
using druvo::testing::write_file;

// The signature line that marks a folder as a cache; `projects` puts it into the Rust target
// folder.
const char* CACHE_TAG = "Signature: 8a477f597d28d172789f06886806bc55\n";

// Sets the modification time of `root` and of everything below it, links not followed.
void age_tree(const fs::path& root, std::int64_t secs) {
  for (const auto& e : fs::recursive_directory_iterator(root)) testing::set_mtime(e.path(), secs);
  // The iterator yields only what lies below the root, so the root's own time is set separately.
  testing::set_mtime(root, secs);
}

// The one match of `pattern` in `text`, group 1; empty when there is none.
std::string find(const std::string& text, const std::string& pattern) {
  std::smatch m;
  // The pattern needs a capture group. For a total line, the group holds just the printed size,
  // which the tests then look for in other lines of the same output.
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

// Gives each test a home of its own. A test usually calls `projects` and `configure`, may age some
// folders, and then runs the built program and checks its output and the disk.
class CleanE2E : public druvo::testing::DruvoHome {
 protected:
  CleanE2E() : DruvoHome("e2e-clean") {}

  // `groups` goes into the file as raw TOML, so callers pass the brackets and quotes themselves.
  // Only `src` below the home is scanned, which leaves the shared store outside.
  void configure(const std::string& groups, int max_age_days = 30) {
    write_file(home / ".config/druvo/config.toml",
               "scan_dirs = [\"" + (home / "src").string() + "\"]\nmax_depth = 8\nscan_groups = " + groups +
                   "\nmax_age_days = " + std::to_string(max_age_days) + "\n");
  }

  // Two JavaScript projects, a Rust project, and a folder outside every project that a package
  // manager links into node_modules.
  void projects() {
    write_file(home / "shared-store/pkg/index.js", "keep me");
    write_file(home / "src/web/package.json", "{\"name\": \"web\"}");
    write_bytes(home / "src/web/node_modules/left-pad/index.js", 50000);
    // One link leads to a single package and the next to the whole store. A removal that followed
    // either of them would delete the file that `expect_links_and_store_untouched` reads.
    fs::create_symlink(home / "shared-store/pkg", home / "src/web/node_modules/linked-pkg");
    fs::create_symlink(home / "shared-store", home / "src/web/node_modules/.store");
    write_file(home / "src/app/package.json", "{\"name\": \"app\"}");
    write_bytes(home / "src/app/node_modules/react/index.js", 120000);
    write_file(home / "src/rusty/Cargo.toml", "[package]\nname = \"rusty\"\n");
    write_file(home / "src/rusty/target/CACHEDIR.TAG", CACHE_TAG);
    write_bytes(home / "src/rusty/target/debug/rusty", 300000);
  }

  void expect_links_and_store_untouched() {
    EXPECT_EQ(testing::read_file(home / "shared-store/pkg/index.js"), "keep me");
  }
};

TEST_F(CleanE2E, CleanOneGroupRemovesItsTargetsOnly) {
  projects();
  configure("[\"rust\", \"node_modules\"]");

  // The short name "node" selects the group configured as "node_modules". Rust is configured as
  // well, so its target survives only because of the option.
  ProcessOutput r = druvo({"clean", "-g", "node"});

  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(home / "src/web/node_modules"));
  EXPECT_FALSE(fs::exists(home / "src/app/node_modules"));
  EXPECT_TRUE(fs::exists(home / "src/web/package.json"));
  EXPECT_TRUE(fs::exists(home / "src/rusty/target/debug/rusty"));
  expect_links_and_store_untouched();

  EXPECT_NE(r.out.find("\nNode Modules \u2014 "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\nRust \u2014 "), std::string::npos) << r.out;
  // The two targets are the `node_modules` folders of web and app. The size printed here must
  // return unchanged in the cleaning line and in the final line.
  const std::string total = find(r.out, "\nTotal: (\\S+) in 2 targets\n");
  ASSERT_FALSE(total.empty()) << r.out;
  EXPECT_NE(r.out.find("\n\nCleaning " + total + " from 2 dirs...\nDone: freed " + total + " from 2 dirs (0 errors)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err.find("  error: "), std::string::npos) << r.err;
}

TEST_F(CleanE2E, DryRunWithTheOptionsInAnyOrderRemovesNothing) {
  projects();
  configure("[\"rust\", \"node_modules\"]");
  // Covers both spellings of the dry-run option, once before and once after the group. The two
  // runs share one tree, so the second would find fewer targets if the first had removed anything.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"clean", "-n", "-g", "node"},
                                               std::vector<std::string>{"clean", "-g", "node", "--dry-run"}}) {
    ProcessOutput r = druvo(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string total = find(r.out, "\nTotal: (\\S+) in 2 targets\n");
    EXPECT_TRUE(r.out.ends_with("\n[dry-run] Would clean " + total + " from 2 dirs\n")) << r.out;
    EXPECT_EQ(r.out.find("Cleaning"), std::string::npos) << r.out;
  }
  EXPECT_TRUE(fs::exists(home / "src/web/node_modules/left-pad/index.js"));
  EXPECT_TRUE(fs::exists(home / "src/app/node_modules/react/index.js"));
}

// A target that cannot be removed is an error line, not the end of the batch or of the program.
TEST_F(CleanE2E, AFailedTargetIsReportedAndTheOthersAreStillRemoved) {
  projects();
  configure("[\"rust\", \"node_modules\"]");
  // Not even root can delete an immutable file, which makes this one target fail while the other
  // two can still go.
  testing::ImmutableGuard guard(home / "src/app/node_modules/react/index.js");
  if (!guard.active()) GTEST_SKIP() << "this file system or process cannot set the immutable attribute";

  ProcessOutput r = druvo({"clean"});

  // The failure shows in the exit status although the rest of the batch was completed.
  ASSERT_EQ(r.status, 1) << "a target was left behind\n" << r.err;
  EXPECT_FALSE(fs::exists(home / "src/web/node_modules"));
  EXPECT_FALSE(fs::exists(home / "src/rusty/target"));
  EXPECT_TRUE(fs::exists(home / "src/app/node_modules/react/index.js"));
  expect_links_and_store_untouched();
  EXPECT_NE(r.out.find("\nDone: freed "), std::string::npos) << r.out;
  // Of three targets, two are freed and one is counted as an error, so the failed one is missing
  // from the number of dirs.
  EXPECT_NE(r.out.find(" from 2 dirs (1 errors)\n"), std::string::npos) << r.out;
  // The line names the target first, then the cause and the exact file that stopped the removal.
  EXPECT_TRUE(r.err.ends_with("  error: " + (home / "src/app/node_modules").string() +
                              ": Operation not permitted (os error 1) at " +
                              (home / "src/app/node_modules/react/index.js").string() + " (nothing removed)\n"))
      << r.err;
}

TEST_F(CleanE2E, NothingToCleanWhenNothingIsFound) {
  configure("[\"rust\", \"node_modules\"]");
  ProcessOutput r = druvo({"clean"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Both streams are compared in full: the result goes to standard output, the scan progress to
  // standard error.
  EXPECT_EQ(r.out, "Nothing to clean.\n");
  EXPECT_EQ(r.err, "Scanning... found 0 targets\n");
}

using CleanOldE2E = CleanE2E;

TEST_F(CleanOldE2E, DryRunListsOnlyTargetsOlderThanTheDaysGiven) {
  projects();
  configure("[\"rust\", \"node_modules\"]");
  const std::int64_t now = Timestamp::now().secs;
  // The extra minute puts the age just past 30 full days, so it prints as "30d" however long the
  // scan takes within reason. The Rust target gets 20 days the same way, and the app's folder
  // stays new.
  age_tree(home / "src/web/node_modules", now - 30 * 86400 - 60);
  age_tree(home / "src/rusty/target", now - 20 * 86400 - 60);

  ProcessOutput r = druvo({"clean-old", "-d", "14", "-n"});

  ASSERT_EQ(r.status, 0) << r.err;
  const std::string web = (home / "src/web/node_modules").string();
  const std::string rusty = (home / "src/rusty/target").string();
  EXPECT_TRUE(r.out.starts_with("Targets older than 14 days:\n")) << r.out;
  EXPECT_NE(r.out.find("   30d  [node_modules]  " + web + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("   20d  [target]  " + rusty + "\n"), std::string::npos) << r.out;
  // The app's folder was written moments ago, so it is under the 14-day limit and must not be
  // listed.
  EXPECT_EQ(r.out.find("src/app/"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n\n[dry-run] Would clean "), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with(" from 2 dirs\n")) << r.out;
  EXPECT_TRUE(fs::exists(home / "src/web/node_modules/left-pad/index.js"));
  EXPECT_TRUE(fs::exists(home / "src/rusty/target/debug/rusty"));
}

TEST_F(CleanOldE2E, RemovesOnlyTheOldTargetsAndTheDefaultComesFromTheConfiguration) {
  projects();
  // The limit of 25 lies between the two ages: 30 days is removed, 20 days stays.
  configure("[\"rust\", \"node_modules\"]", 25);
  const std::int64_t now = Timestamp::now().secs;
  age_tree(home / "src/web/node_modules", now - 30 * 86400 - 60);
  age_tree(home / "src/rusty/target", now - 20 * 86400 - 60);

  ProcessOutput r = druvo({"clean-old"});  // no --days: the configured 25 days

  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Targets older than 25 days:\n")) << r.out;
  EXPECT_FALSE(fs::exists(home / "src/web/node_modules"));
  EXPECT_TRUE(fs::exists(home / "src/rusty/target/debug/rusty"));
  EXPECT_TRUE(fs::exists(home / "src/app/node_modules/react/index.js"));
  expect_links_and_store_untouched();
  // Only web's folder is old enough, so the count is 1, and the size announced must equal the size
  // freed.
  const std::string size = find(r.out, "\nCleaning (\\S+) from 1 dirs...\n");
  ASSERT_FALSE(size.empty()) << r.out;
  EXPECT_TRUE(r.out.ends_with("Done: freed " + size + " from 1 dirs (0 errors)\n")) << r.out;
}

// Another clean (the tray application's, a timer run, one by hand) holding the lock: the second
// one lists its plan, says who holds the lock, exits with 75 and removes nothing; once the lock is
// free, the same command removes. The lock lives in the runtime folder when there is one.
TEST_F(CleanOldE2E, WhileAnotherCleanHoldsTheLockNothingIsRemoved) {
  projects();
  configure("[\"rust\", \"node_modules\"]", 25);
  age_tree(home / "src/web/node_modules", Timestamp::now().secs - 30 * 86400 - 60);
  struct Case {
    const char* runtime_dir;  // below the home; none when empty
    const char* lock;         // where the other clean holds it, below the home
  };
  // Without a runtime folder the lock is expected in the configuration folder, with one in its
  // `druvo` sub-folder.
  for (const Case& c : {Case{"", ".config/druvo/clean.lock"}, Case{"run", "run/druvo/clean.lock"}}) {
    // The environment is spelled out here so that the first case has no `XDG_RUNTIME_DIR` entry,
    // and the second has one that points below the home.
    std::vector<std::string> env = {"HOME=" + home.path().string(),
                                    "DRUVO_TMP_DIR=" + (home / "tmp").string(),
                                    "CARGO_HOME=" + (home / ".cargo").string(),
                                    "RUSTUP_HOME=" + (home / ".rustup").string()};
    if (*c.runtime_dir) env.push_back("XDG_RUNTIME_DIR=" + (home / c.runtime_dir).string());
    // Declared inside the loop, so each case has its own holder, which is gone before the next
    // case and before the final run.
    testing::CleanLockHolder other(home / c.lock);
    ASSERT_TRUE(other.holding()) << c.lock;
    for (const char* command : {"clean", "clean-old"}) {
      ProcessOutput r = testing::run_process({DRUVO_BIN, command}, env, home.path());
      EXPECT_EQ(r.status, 75) << command << " " << c.lock << "\n" << r.err;
      EXPECT_TRUE(r.err.ends_with("druvo: another clean is running (pid " + std::to_string(other.pid()) +
                                  "); nothing was removed\n"))
          << r.err;
      // The plan is still printed, but no cleaning line may follow it.
      EXPECT_NE(r.out.find((home / "src/web/node_modules").string()), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Cleaning"), std::string::npos) << r.out;
      EXPECT_TRUE(fs::exists(home / "src/web/node_modules/left-pad/index.js"));
      EXPECT_TRUE(fs::exists(home / "src/rusty/target/debug/rusty"));
    }
  }
  // No one holds it any more.
  ProcessOutput r = druvo({"clean-old"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(home / "src/web/node_modules"));
  // The Rust target was never aged in this test, so the 25-day limit spares it even when the lock
  // is free.
  EXPECT_TRUE(fs::exists(home / "src/rusty/target/debug/rusty"));
}

TEST_F(CleanOldE2E, NoOldTargetsSaysSo) {
  projects();
  // With only this group configured and both folders just written, nothing reaches 14 days.
  configure("[\"node_modules\"]");
  ProcessOutput r = druvo({"clean-old", "--days", "14"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The whole output is this one sentence, with no heading and no total.
  EXPECT_EQ(r.out, "No targets older than 14 days.\n");
  EXPECT_TRUE(fs::exists(home / "src/web/node_modules/left-pad/index.js"));
}

}  // namespace
}  // namespace druvo
