// Real git repositories for tests: made with the git program itself, so that the index, worktrees
// and submodules are exactly what a user's git writes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace druvo::testing {

// Runs git in `dir` with a fixed author and no user or system configuration; fails the current
// test (and returns false) when git exits with an error.
bool git(const std::filesystem::path& dir, const std::vector<std::string>& args);

// `git init` of `dir` (created first), then `git add` of `paths` and a commit when any are given.
bool git_repo(const std::filesystem::path& dir, const std::vector<std::string>& paths = {});

}  // namespace druvo::testing
