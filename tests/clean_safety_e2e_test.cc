// Runs the built `druvo` removing commands the way a hurried user types them, over a temporary
// home holding real projects: a slip must never remove a file, and the exit status must tell a
// script whether the clean fully succeeded.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/help.h"
#include "core/timestamp.h"
#include "tests/druvo_home.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree.h"
#include "tests/support/trees.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using druvo::testing::ProcessOutput;
using druvo::testing::write_bytes;
using druvo::testing::write_file;

// Every entry below `root`, links not followed.
std::set<fs::path> entries(const fs::path& root) {
  std::set<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path());
  return out;
}

void age_tree(const fs::path& root, std::int64_t secs) {
  for (const auto& e : fs::recursive_directory_iterator(root)) testing::set_mtime(e.path(), secs);
  testing::set_mtime(root, secs);
}

std::string find(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

class CleanSafetyE2E : public druvo::testing::DruvoHome {
 protected:
  CleanSafetyE2E() : DruvoHome("e2e-safety") {}

  fs::path config_file() const { return home / ".config/druvo/config.toml"; }

  // Groups that never look outside the temporary home (the Rust group also looks into /tmp).
  void configure(const std::string& extra = "") {
    write_file(config_file(), "scan_dirs = [\"" + (home / "src").string() +
                                  "\"]\nscan_groups = [\"node_modules\", \"build_output\"]\n" + extra);
  }

  // Two JavaScript projects, one untouched for 40 days, and a project's build output.
  void projects() {
    write_file(home / "src/old/package.json", "{}");
    write_bytes(home / "src/old/node_modules/left-pad/index.js", 40000);
    write_file(home / "src/new/package.json", "{}");
    write_bytes(home / "src/new/node_modules/react/index.js", 60000);
    write_bytes(home / "src/new/dist/app.js", 20000);
    const std::int64_t now = Timestamp::now().secs;
    age_tree(home / "src/old/node_modules", now - 40 * 86400);
  }
};

// Each slip leaves every file where it was and ends with status 1, or 0 for a request for help.
TEST_F(CleanSafetyE2E, NoSlipRemovesAnything) {
  projects();
  struct Case {
    std::vector<std::string> args;
    std::string config;  // lines added to the configuration
    int status;
    std::string err;  // a line standard error must hold
  };
  const std::string broken = "Not cleaning with a broken configuration: fix or remove ";
  const Case cases[] = {
      {{"clean", "--help"}, "", 0, ""},
      {{"clean", "-h"}, "", 0, ""},
      {{"clean-old", "-d", "1", "--help"}, "", 0, ""},
      {{"clean", "--dryrun"}, "", 1, "Unknown option: --dryrun\n"},
      {{"clean", "--force"}, "", 1, "Unknown option: --force\n"},
      {{"clean", "node"}, "", 1, "Unknown option: node\n"},
      {{"co", "30"}, "", 1, "Unknown option: 30\n"},
      {{"clean", "-d", "30"}, "", 1, "Option -d is only for clean-old\n"},
      {{"clean", "-g", "nodes"}, "", 1, "Unknown group: nodes\n"},
      {{"clean", "-g", "c"}, "", 1, "Unknown group: c\n"},
      {{"clean", "-g"}, "", 1, "Missing group after -g\n"},
      {{"clean-old", "-g", "n", "--group"}, "", 1, "Missing group after --group\n"},
      {{"clean-old", "-d", "99999999999999999999"}, "", 1, "Error: --days must be a whole number of days >= 1\n"},
      {{"clean-old", "-d", " 30"}, "", 1, "Error: --days must be a whole number of days >= 1\n"},
      {{"clean-old", "-d"}, "", 1, "Error: --days must be a whole number of days >= 1\n"},
      {{"clean-old", "-d", "0"}, "", 1, "Error: --days must be >= 1\n"},
      {{"clean"}, "max_age_days = -1\n", 1, broken},
      {{"clean-old", "-d", "30"}, "max_depth = \"deep\"\n", 1, broken},
      {{"clean", "-g", "node"}, "# caf\xE9\n", 1, broken},
      {{"clean-old"}, "max_age_days = 0\n", 1, "Error: max_age_days = 0 in "},
  };
  configure();
  const std::set<fs::path> before = entries(home.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " with " + ::testing::PrintToString(c.config));
    configure(c.config);
    ProcessOutput r = druvo(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.out, cli::HELP_TEXT);
    }
    EXPECT_EQ(r.out.find("Cleaning"), std::string::npos) << r.out;
    EXPECT_EQ(entries(home.path()), before);
  }
}

// A relative root would mean whatever folder `druvo` happens to run in (here the home itself,
// which holds the projects): it is skipped with a message, while "~/…" means the home folder.
TEST_F(CleanSafetyE2E, RelativeRootsAreSkippedAndTildeMeansTheHome) {
  projects();
  write_file(config_file(), "scan_dirs = [\"src\"]\nscan_groups = [\"node_modules\"]\n");
  const std::set<fs::path> before = entries(home.path());
  ProcessOutput r = druvo({"clean"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Nothing to clean.\n");
  EXPECT_TRUE(r.err.starts_with("druvo: skipping relative scan root \"src\": ")) << r.err;
  EXPECT_EQ(entries(home.path()), before);

  write_file(config_file(), "scan_dirs = [\"~/src\"]\nscan_groups = [\"node_modules\"]\n");
  r = druvo({"clean", "-n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  [node_modules]  " + (home / "src/old/node_modules").string() + "\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Would clean"), std::string::npos) << r.out;
}

TEST_F(CleanSafetyE2E, CleanOldWithDaysRemovesJustTheOldTarget) {
  projects();
  configure();
  ProcessOutput r = druvo({"clean-old", "-d", "30"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(home / "src/old/node_modules"));
  EXPECT_TRUE(fs::exists(home / "src/old/package.json"));
  EXPECT_TRUE(fs::exists(home / "src/new/node_modules/react/index.js"));
  EXPECT_TRUE(fs::exists(home / "src/new/dist/app.js"));
  EXPECT_NE(r.out.find(" from 1 dirs (0 errors)\n"), std::string::npos) << r.out;
}

// Runs `druvo` as an unprivileged user, for whom file modes bind; output goes through files.
ProcessOutput druvo_unprivileged(const fs::path& home, const std::vector<std::string>& args) {
  ProcessOutput result;
  auto ids = testing::unprivileged_ids();
  if (!ids) return result;
  fs::path out_file = home / ".out", err_file = home / ".err";
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::fchown(out, ids->first, ids->second) != 0 ||
        ::fchown(err, ids->first, ids->second) != 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::setgroups(0, nullptr) != 0 || ::setgid(ids->second) != 0 || ::setuid(ids->first) != 0 ||
        ::chdir(home.c_str()) != 0)
      ::_exit(125);
    std::vector<std::string> env = {"HOME=" + home.string(), "CARGO_HOME=" + (home / ".cargo").string(),
                                    "RUSTUP_HOME=" + (home / ".rustup").string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string bin = DRUVO_BIN;
    argv.push_back(bin.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execve(bin.c_str(), argv.data(), envp.data());
    ::_exit(126);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = testing::read_file(out_file);
  result.err = testing::read_file(err_file);
  fs::remove(out_file);
  fs::remove(err_file);
  return result;
}

// A target that could not be removed makes the clean fail as a whole: status 1 after every line.
TEST_F(CleanSafetyE2E, ARemovalMadeToFailExitsWithStatusOne) {
  projects();
  configure();
  const fs::path locked = home / "src/new/node_modules/react";
  const fs::path target = home / "src/new/node_modules";
  testing::ImmutableGuard guard(locked / "index.js");
  ProcessOutput r;
  std::string message;
  if (guard.active()) {
    r = druvo({"clean", "-g", "node"});
    message = "Operation not permitted (os error 1)";
  } else {
    // No immutable attribute here: a folder without write permission stops an ordinary user.
    if (::geteuid() == 0) {
      auto ids = testing::unprivileged_ids();
      ASSERT_TRUE(ids);
      ASSERT_EQ(::lchown(home.path().c_str(), ids->first, ids->second), 0);
      for (const auto& e : fs::recursive_directory_iterator(home.path()))
        ASSERT_EQ(::lchown(e.path().c_str(), ids->first, ids->second), 0);
    }
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    r = ::geteuid() == 0 ? druvo_unprivileged(home.path(), {"clean", "-g", "node"}) : druvo({"clean", "-g", "node"});
    message = "Permission denied (os error 13)";
  }

  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_FALSE(fs::exists(home / "src/old/node_modules"));
  EXPECT_TRUE(fs::exists(locked / "index.js"));
  EXPECT_NE(r.out.find("\nDone: freed "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" dirs (1 errors)\n"), std::string::npos) << r.out;
  // The line names the file that could not go; nothing of the target was removed.
  EXPECT_TRUE(r.err.ends_with("  error: " + target.string() + ": " + message + " at " + (locked / "index.js").string() +
                              " (nothing removed)\n"))
      << r.err;
}

// Target folders gathered under ~/.cargo-target can lie inside one another; one clean removes
// them all without an error and frees what the table showed.
TEST_F(CleanSafetyE2E, NestedTargetsAreRemovedTogetherWithoutErrors) {
  write_file(home / "src/.keep");
  write_bytes(home / ".cargo-target/shared/debug/big", 200000);
  write_bytes(home / ".cargo-target/shared/inner/debug/mid", 100000);
  write_bytes(home / ".cargo-target/shared/inner/release/more", 50000);
  write_file(config_file(), "scan_dirs = [\"" + (home / "src").string() + "\"]\nscan_groups = [\"rust\"]\n");
  // The Rust group also looks at the shared temporary folder, which the fixture moves into the
  // home: the dry run shows exactly the two nested targets.
  ProcessOutput dry = druvo({"clean", "-n"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  ASSERT_NE(dry.out.find(" in 2 targets\n"), std::string::npos) << dry.out;

  ProcessOutput r = druvo({"clean"});

  ASSERT_EQ(r.status, 0) << r.err;
  const std::string total = find(r.out, "\nTotal: (\\S+) in 2 targets\n");
  ASSERT_FALSE(total.empty()) << r.out;
  EXPECT_NE(r.out.find("Done: freed " + total + " from 2 dirs (0 errors)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(home / ".cargo-target/shared"));
}

// The programs installed under a global npm prefix keep their own node_modules and build output;
// none of it is offered, while a project's node_modules beside the prefix still is.
TEST_F(CleanSafetyE2E, AGlobalNpmPrefixInsideARootOffersNothing) {
  write_file(home / "src/usr/lib/node_modules/npm/package.json", "{}");
  write_bytes(home / "src/usr/lib/node_modules/npm/node_modules/abbrev/index.js", 4000);
  write_file(home / "src/usr/lib/node_modules/npm/node_modules/.package-lock.json", "{}");
  write_file(home / "src/usr/lib/node_modules/corepack/package.json", "{}");
  write_bytes(home / "src/usr/lib/node_modules/corepack/dist/corepack.js", 4000);
  write_file(home / "src/web/package.json", "{}");
  write_bytes(home / "src/web/node_modules/left-pad/index.js", 4000);
  configure();

  ProcessOutput r = druvo({"scan"});

  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Scanning... found 1 targets\n");
  EXPECT_NE(r.out.find("]  " + (home / "src/web/node_modules").string() + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("/usr/lib/"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace druvo
