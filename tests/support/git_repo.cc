/*
 * Runs the installed git with settings passed on the command line, so results don't depend on the
 * machine's configuration. git_repo builds on git() and stops at the first command that fails,
 * which has by then already failed the test.
 */
#include "tests/support/git_repo.h"

#include <gtest/gtest.h>

#include "tests/support/btrfs_volume.h"
#include "tests/support/temp_dir.h"

namespace druvo::testing {

bool git(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  std::optional<std::filesystem::path> program = find_tool("git");
  EXPECT_TRUE(program) << "git is not installed (scripts/setup.sh installs it)";
  if (!program) return false;
  // Allowing the file protocol lets submodules be added from local paths.
  std::vector<std::string> argv = {program->string(), "-c", "user.name=Druvo Test", "-c", "user.email=test@druvo.invalid",
                                   "-c", "init.defaultBranch=main", "-c", "protocol.file.allow=always",
                                   "-c", "advice.detachedHead=false"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOutput out = run_process(argv, {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null"}, dir);
  // args must not be empty, since at(0) throws.
  EXPECT_EQ(out.status, 0) << "git " << args.at(0) << " in " << dir << ": " << out.err;
  return out.status == 0;
}

bool git_repo(const std::filesystem::path& dir, const std::vector<std::string>& paths) {
  std::filesystem::create_directories(dir);
  if (!git(dir, {"init", "-q"})) return false;
  // Without paths there is no commit, so HEAD points to a branch that doesn't exist yet.
  if (paths.empty()) return true;
  // -f also adds ignored files, and -- keeps a path with a leading dash from being read as an
  // option.
  std::vector<std::string> add = {"add", "-f", "--"};
  add.insert(add.end(), paths.begin(), paths.end());
  return git(dir, add) && git(dir, {"commit", "-q", "-m", "fixture"});
}

}  // namespace druvo::testing
