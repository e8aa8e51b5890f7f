// Projects under a test's scan root where some artifact-looking folders are not the user's to
// lose: build scripts tracked by git (one edit not committed), a node_modules committed to its
// repository, and a project marked with .druvokeep; beside them one project whose node_modules
// may go. Every entry can be aged, so that an age-based clean would take them all.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/git_repo.h"
#include "tests/support/temp_dir.h"

namespace druvo::app::testing {

inline bool make_protected_projects(const std::filesystem::path& root) {
  using druvo::testing::write_bytes;
  using druvo::testing::write_file;
  write_file(root / "web/package.json", "{}");
  write_file(root / "web/build/deploy.sh", "deploy v1\n");
  write_file(root / "vendored/package.json", "{}");
  write_file(root / "vendored/node_modules/patched/index.js", "patched by hand");
  write_file(root / "keep/.druvokeep");
  write_file(root / "keep/package.json", "{}");
  write_file(root / "keep/node_modules/slow/index.js", "kept");
  write_file(root / "free/package.json", "{}");
  write_bytes(root / "free/node_modules/dep/out.bin", 64 * 1024);
  if (!druvo::testing::git_repo(root / "web", {"package.json", "build/deploy.sh"})) return false;
  if (!druvo::testing::git_repo(root / "vendored", {"package.json", "node_modules"})) return false;
  write_file(root / "web/build/deploy.sh", "deploy v2, not committed\n");
  return true;
}

// Sets every entry below `root` (links not followed) to `secs` seconds after the epoch.
inline void age_all(const std::filesystem::path& root, std::int64_t secs) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (!e.is_symlink()) druvo::testing::set_mtime(e.path(), secs);
}

inline void expect_protected_projects_whole(const std::filesystem::path& root) {
  EXPECT_EQ(druvo::testing::read_file(root / "web/build/deploy.sh"), "deploy v2, not committed\n");
  EXPECT_EQ(druvo::testing::read_file(root / "vendored/node_modules/patched/index.js"), "patched by hand");
  EXPECT_EQ(druvo::testing::read_file(root / "keep/node_modules/slow/index.js"), "kept");
  EXPECT_FALSE(std::filesystem::exists(root / "free/node_modules"));
}

}  // namespace druvo::app::testing
