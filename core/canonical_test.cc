/*
 * Checks `CanonicalPaths::resolve` against real folders, files and links made in a temporary
 * folder. Where links, dots and odd endings matter, the expected path comes from `fs::canonical`
 * itself; elsewhere it is spelled out from the tree. Each test has its own `CanonicalPaths`, so
 * what one remembers cannot help another.
 */
#include "core/canonical.h"

#include <gtest/gtest.h>

#include "core/dir_id.h"

#include "tests/support/temp_dir.h"
#include "tests/support/tree.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::make_tree;
using testing::TempDir;

TEST(CanonicalPaths, AgreesWithTheStandardLibraryWhateverLiesOnTheWay) {
  TempDir tmp;
  fs::path r = fs::canonical(tmp.path());
  make_tree(r, {
                   "real/a/b/node_modules/",
                   "real/a/c/node_modules/",
                   "real/file",
                   "via -> real",
                   "real/a/nm-link -> b/node_modules",
                   "real/a/up -> ..",
                   "dangling -> nowhere",
               });
  CanonicalPaths paths;
  // The list reaches both ways of resolving. A plain name such as `real/a/b/node_modules` is
  // joined to its parent's canonical path, while `nm-link` and `via` (links), the trailing slash
  // (empty file name) and `/` (no name at all) go straight to `fs::canonical`.
  const fs::path asked[] = {
      r / "real/a/b/node_modules", r / "real/a/c/node_modules", r / "via/a/b/node_modules",
      r / "via/a/c/node_modules",  r / "real/a/nm-link",        r / "real/a/up/a/c/node_modules",
      r / "real/a/./b/node_modules", r / "real/a/b/../c/node_modules", r / "real/file",
      r / "via",                   r / "real/a/b/node_modules/",  fs::path("/"),
  };
  // Twice: the second round answers from what the first remembered.
  for (int round = 0; round < 2; ++round) {
    for (const fs::path& p : asked) {
      std::optional<CanonicalPaths::Resolved> got = paths.resolve(p);
      ASSERT_TRUE(got) << p;
      EXPECT_EQ(got->canonical, fs::canonical(p).native()) << p;
      DirId id = dir_id(p);
      EXPECT_EQ(got->device, id.known() ? std::optional<std::uint64_t>(id.dev) : std::nullopt) << p;
    }
  }
  // `dangling` passes the `lstat`, being a link, and fails only in `fs::canonical`; the next two
  // already fail in the `lstat`.
  EXPECT_FALSE(paths.resolve(r / "dangling"));
  EXPECT_FALSE(paths.resolve(r / "real/missing"));
  EXPECT_FALSE(paths.resolve(r / "real/file/x"));
  EXPECT_TRUE(paths.resolve(r / "real/a/b/node_modules")->device);
  EXPECT_FALSE(paths.resolve(r / "via")->device) << "a link is no folder of its own";
}

TEST(CanonicalPaths, AParentTheWalkListedIsTakenAsAFolder) {
  TempDir tmp;
  fs::path r = fs::canonical(tmp.path());
  make_tree(r, {"real/app/node_modules/", "via -> real"});
  CanonicalPaths paths;
  // With `true`, `real/app` is joined without a query of its own and is not remembered.
  EXPECT_EQ(paths.resolve(r / "real/app/node_modules", true)->canonical, (r / "real/app/node_modules").native());
  // The parent above a listed one is still resolved, links and all.
  EXPECT_EQ(paths.resolve(r / "via/app/node_modules", true)->canonical, (r / "real/app/node_modules").native());
}

// A folder the walk has just read (its device known) is not read again: the device given is the
// answer, and the path is resolved as before, links above it and all.
TEST(CanonicalPaths, AFolderTheWalkReadIsTakenWithItsDevice) {
  TempDir tmp;
  fs::path r = fs::canonical(tmp.path());
  make_tree(r, {"real/app/node_modules/", "via -> real"});
  CanonicalPaths paths;
  std::optional<CanonicalPaths::Resolved> got = paths.resolve(r / "via/app/node_modules", true, 77);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->canonical, (r / "real/app/node_modules").native());
  EXPECT_EQ(got->device, std::optional<std::uint64_t>(77)) << "taken as given, not read";
}

TEST(CanonicalPaths, AFolderThatVanishedIsNotResolved) {
  TempDir tmp;
  fs::path p = fs::canonical(tmp.path()) / "x/node_modules";
  fs::create_directories(p);
  CanonicalPaths paths;
  ASSERT_TRUE(paths.resolve(p));
  fs::remove(p);
  // The parent `x` is still remembered, but `resolve` queries the path itself before it asks for
  // the parent, so the stale entry cannot bring the folder back.
  EXPECT_FALSE(paths.resolve(p));
}

}  // namespace
}  // namespace druvo
