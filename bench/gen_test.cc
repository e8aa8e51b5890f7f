/*
 * Checks the generated home both as a plan and on disk. Dry-run writers give listings and counts
 * to compare without writing files; writers opened in a temporary folder show that the files match
 * the counts, that a full folder is refused and that planted links are not written through. The
 * last test starts the built program to check its exit statuses and messages. generate_home
 * returns nothing, so failed() is how a test learns that generation stopped early.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bench/home_shape.h"
#include "bench/tree_writer.h"
#include "tests/support/temp_dir.h"

namespace druvo::bench {
namespace {

namespace fs = std::filesystem;
using druvo::testing::TempDir;
using ::testing::HasSubstr;

// Sorted, because several workers finish their projects in changing order and the recorded lines
// follow the merge of their writers. GenOptions is filled by position (seed, scale, jobs), so a
// new field placed before these would shift the values.
std::vector<std::string> listing(std::uint64_t seed, double scale, unsigned jobs) {
  auto w = TreeWriter::dry_run(true);
  generate_home(*w, GenOptions{seed, scale, jobs});
  EXPECT_FALSE(w->failed()) << w->error();
  std::vector<std::string> l = w->listing();
  std::sort(l.begin(), l.end());
  return l;
}

// Counts what lies below the root, not the root itself. The iterator does not follow folder links
// by default, so a link counts as one entry and the loops in the home cannot trap it.
std::uint64_t entries_on_disk(const fs::path& root) {
  std::uint64_t n = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) ++n;
  return n;
}

TEST(Gen, SameSeedAndScaleGiveTheSameTreeWhateverTheThreads) {
  auto one = listing(7, 0.02, 1);
  EXPECT_EQ(one, listing(7, 0.02, 1));
  EXPECT_EQ(one, listing(7, 0.02, 3));
  // Guards against a seed that is ignored, which would pass the comparisons above.
  EXPECT_NE(one, listing(8, 0.02, 1));
}

TEST(Gen, ScaleOneIsAboutAMillionEntries) {
  auto w = TreeWriter::dry_run(false);
  generate_home(*w, GenOptions{1, 1.0, 1});
  EXPECT_GT(w->stats().entries(), 900'000u);
  EXPECT_LT(w->stats().entries(), 1'300'000u);
  EXPECT_GT(w->stats().bytes, 2ull << 30);
}

TEST(Gen, SmallScalesStillHoldEveryKindOfArtifact) {
  // 330 × 0.001 rounds to 0 projects, so the count is raised to the number of kinds, and the first
  // slots of the layout hold one of each.
  auto l = listing(3, 0.001, 1);
  auto has = [&](const std::string& needle) {
    return std::any_of(l.begin(), l.end(), [&](const std::string& e) { return e.find(needle) != std::string::npos; });
  };
  EXPECT_TRUE(has("/node_modules/.package-lock.json"));
  EXPECT_TRUE(has("/target/debug/deps/"));
  EXPECT_TRUE(has("/target/CACHEDIR.TAG"));
  EXPECT_TRUE(has("/build/CMakeCache.txt"));
  EXPECT_TRUE(has("/.pytest_cache/CACHEDIR.TAG"));
  EXPECT_TRUE(has("/.git/objects/pack/"));
  EXPECT_TRUE(has("l code/loop -> ."));
  EXPECT_TRUE(has("l code/all-projects -> ../Projects"));
  EXPECT_TRUE(has(".cache/pip/"));
}

TEST(Gen, WritesRealBlocksAndExactlyWhatItCounts) {
  TempDir tmp("gen");
  fs::path home = tmp / "home";
  auto w = TreeWriter::open(home, false, 5);
  ASSERT_TRUE(w.ok()) << w.error();
  generate_home(**w, GenOptions{5, 0.002, 2});
  ASSERT_FALSE((*w)->failed()) << (*w)->error();
  EXPECT_EQ(entries_on_disk(home), (*w)->stats().entries());

  std::uint64_t bytes = 0, files = 0;
  for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    // lstat looks at the link itself: following one would count its target twice or fail on the
    // two links that point at each other.
    ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
    if (!S_ISREG(st.st_mode)) continue;
    ++files;
    bytes += static_cast<std::uint64_t>(st.st_size);
    // Not sparse: every byte of the file has a block behind it.
    EXPECT_GE(static_cast<std::uint64_t>(st.st_blocks) * 512, static_cast<std::uint64_t>(st.st_size)) << it->path();
  }
  EXPECT_EQ(files, (*w)->stats().files);
  EXPECT_EQ(bytes, (*w)->stats().bytes);
}

TEST(Gen, RefusesAFolderThatIsNotEmpty) {
  TempDir tmp("gen");
  druvo::testing::write_file(tmp / "keep.txt", "mine");
  auto w = TreeWriter::open(tmp.path(), false, 1);
  ASSERT_FALSE(w.ok());
  EXPECT_THAT(w.error(), HasSubstr("is not empty"));
  EXPECT_EQ(entries_on_disk(tmp.path()), 1u);
}

TEST(Gen, RefusesARootThatIsASymbolicLink) {
  TempDir tmp("gen");
  fs::create_directory(tmp / "real");
  fs::create_directory_symlink("real", tmp / "link");
  // Forced, so that the refusal can come only from the link and not from the check for an empty
  // folder.
  auto w = TreeWriter::open(tmp / "link", true, 1);
  ASSERT_FALSE(w.ok());
  EXPECT_THAT(w.error(), HasSubstr("symbolic link"));
  EXPECT_TRUE(fs::is_empty(tmp / "real"));
}

// With --force the folder may hold links planted where the generator writes; none may lead a
// write outside the folder.
TEST(Gen, ForcedWritesNeverLeaveTheFolder) {
  TempDir tmp("gen");
  fs::path home = tmp / "home", outside = tmp / "outside";
  fs::create_directories(home);
  fs::create_directories(outside);
  druvo::testing::write_file(outside / "victim", "untouched");
  fs::create_symlink(outside / "victim", home / ".bashrc");  // where a file is written
  fs::create_directory_symlink(outside, home / "code");      // where a folder is entered

  auto w = TreeWriter::open(home, true, 1);
  ASSERT_TRUE(w.ok()) << w.error();
  generate_home(**w, GenOptions{1, 0.001, 1});
  // The code root is made before the workers start and before .bashrc is written, so this run
  // stops there and never reaches the planted file link. That link needs the second run below.
  ASSERT_TRUE((*w)->failed());
  EXPECT_THAT((*w)->error(), HasSubstr("code exists and is not a folder"));
  EXPECT_EQ(druvo::testing::read_file(outside / "victim"), "untouched");
  EXPECT_EQ(entries_on_disk(outside), 1u);

  // The same with the folder link gone: the planted file link is replaced, not written through.
  fs::remove(home / "code");
  auto again = TreeWriter::open(home, true, 1);
  ASSERT_TRUE(again.ok());
  generate_home(**again, GenOptions{1, 0.001, 1});
  ASSERT_FALSE((*again)->failed()) << (*again)->error();
  EXPECT_FALSE(fs::is_symlink(home / ".bashrc"));
  EXPECT_EQ(druvo::testing::read_file(outside / "victim"), "untouched");
  EXPECT_EQ(entries_on_disk(outside), 1u);
}

TEST(Gen, ManySmallProjectsAreSmallNodeProjectsFiveHundredToAFolder) {
  auto w = TreeWriter::dry_run(true);
  GenOptions options;
  options.shape = Shape::ManySmall;
  // Two full folders of 500 and one project more: app-999 is the last in batch-1 (999 / 500 = 1),
  // and app-1000 is alone in batch-2.
  options.projects = 1'001;
  options.jobs = 2;
  generate_home(*w, options);
  ASSERT_FALSE(w->failed()) << w->error();
  const auto& l = w->listing();
  EXPECT_EQ(std::count_if(l.begin(), l.end(),
                          [](const std::string& e) {
                            return e.starts_with("d Projects/batch-") && e.ends_with("/node_modules");
                          }),
            1'001);
  EXPECT_EQ(std::count(l.begin(), l.end(), "d Projects/batch-2"), 1);
  EXPECT_EQ(std::count(l.begin(), l.end(), "d Projects/batch-3"), 0);
  EXPECT_TRUE(std::count(l.begin(), l.end(), "d Projects/batch-1/app-999/node_modules/left-pad") == 1);
  EXPECT_TRUE(std::count(l.begin(), l.end(), "d Projects/batch-2/app-1000/src") == 1);
  // Per project: its folder, src, node_modules and one package folder; five files.
  EXPECT_EQ(w->stats().dirs, 1u + 3u + 1'001u * 4u);
  EXPECT_EQ(w->stats().files, 1'001u * 5u);
  // Scale 1 is 20,000 projects; the shape keeps at least one at any scale.
  EXPECT_EQ(small_project_count(1.0), 20'000u);
  // 20,000 × 0.00001 is 0.2, which rounds to 0 and is raised to 1.
  EXPECT_EQ(small_project_count(0.00001), 1u);
}

TEST(Gen, WriterRejectsNamesThatWouldClimbOut) {
  auto w = TreeWriter::dry_run(true);
  Dir root = w->root();
  root.dir("..");
  EXPECT_TRUE(w->failed());
  auto w2 = TreeWriter::dry_run(true);
  // The climb is hidden in the middle of a name with slashes here; the empty listing shows that
  // the refused file was not recorded either.
  w2->root().file("a/../../x", 1);
  EXPECT_TRUE(w2->failed());
  EXPECT_TRUE(w2->listing().empty());
}

TEST(GenProgram, ExitsWithAMessageOnANonEmptyFolderAndOnBadArguments) {
  TempDir tmp("gen");
  druvo::testing::write_file(tmp / "x", "");
  auto refused = druvo::testing::run_process({GEN_BIN, "--scale", "0.001", tmp.path().string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("is not empty; give --force"));

  // Arguments are parsed before the folder is opened, so a bad one leaves nothing behind.
  auto bad = druvo::testing::run_process({GEN_BIN, "--scale", "zero", (tmp / "new").string()});
  EXPECT_EQ(bad.status, 2);
  EXPECT_FALSE(fs::exists(tmp / "new"));

  auto ok = druvo::testing::run_process({GEN_BIN, "--scale", "0.001", "--seed", "4", (tmp / "new").string()});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_THAT(ok.out, HasSubstr("gen: wrote "));
  EXPECT_TRUE(fs::is_directory(tmp / "new" / "Projects"));

  // Numbers 0 to 2 all divide to 0, which puts the three projects in batch-0.
  auto small = druvo::testing::run_process({GEN_BIN, "--shape", "many-small", "--projects", "3", (tmp / "small").string()});
  EXPECT_EQ(small.status, 0) << small.err;
  EXPECT_TRUE(fs::is_regular_file(tmp / "small/Projects/batch-0/app-2/node_modules/.package-lock.json"));
  auto bad_shape = druvo::testing::run_process({GEN_BIN, "--shape", "huge", (tmp / "other").string()});
  EXPECT_EQ(bad_shape.status, 2);
  EXPECT_FALSE(fs::exists(tmp / "other"));
}

}  // namespace
}  // namespace druvo::bench
