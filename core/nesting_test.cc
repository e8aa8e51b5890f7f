/*
 * Checks path splitting, then the parent search built on whole path names, then the publishing of
 * sizes. The Publisher tests feed sizes through record in different orders and compare the exact
 * list each call returns, so both the amounts and the order of publication are pinned. Expected
 * indices refer to positions in each test's roots list.
 */
#include "core/nesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace druvo {
namespace {

namespace fs = std::filesystem;
using Published = std::vector<std::pair<std::size_t, std::uint64_t>>;

TEST(PathComponents, WholeNamesOnly) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(path_components("/"), (V{"/"}));
  EXPECT_EQ(path_components("/a//b/./c/"), (V{"/", "a", "b", "c"}));
  EXPECT_EQ(path_components("./a/../b"), (V{".", "a", "..", "b"}));
  EXPECT_EQ(path_components("a/b"), (V{"a", "b"}));
}

TEST(NearestAncestor, EnclosesByWholeComponentsOnly) {
  // Entries 1 and 6 are the same folder spelled differently, and entry 3 shares only leading
  // characters with entry 1. Entry 4 skips a level (/a/b/c/d is no target), so its parent is two
  // levels up.
  std::vector<fs::path> roots = {"/a", "/a/b", "/a/b/c", "/a/bc", "/a/b/c/d/e", "/x", "/a/b/"};
  EXPECT_EQ(nearest_ancestor(roots, 0), std::nullopt);
  EXPECT_EQ(nearest_ancestor(roots, 1), 0u);
  EXPECT_EQ(nearest_ancestor(roots, 2), 6u) << "/a/b/ equals /a/b; the higher index wins";
  EXPECT_EQ(nearest_ancestor(roots, 3), 0u) << "/a/b does not enclose /a/bc";
  EXPECT_EQ(nearest_ancestor(roots, 4), 2u) << "the deepest enclosing root";
  EXPECT_EQ(nearest_ancestor(roots, 5), std::nullopt);
  EXPECT_EQ(nearest_ancestor(roots, 6), 0u) << "an equal root is never a parent";
}

TEST(NearestAncestor, EqualRootsAreNotEachOthersParent) {
  // The third spelling splits into the same names as the others, so it counts as equal too.
  std::vector<fs::path> roots = {"/p", "/p", "//p"};
  for (std::size_t i = 0; i < roots.size(); ++i) EXPECT_EQ(nearest_ancestor(roots, i), std::nullopt);
  Publisher pub(roots);
  // With no parent links, each record is final at once and keeps its full size, even for the same
  // folder.
  EXPECT_EQ(pub.record(0, 10), (Published{{0, 10}}));
  EXPECT_EQ(pub.record(1, 10), (Published{{1, 10}}));
}

TEST(Publisher, ParentIsPublishedLessItsChildWhicheverComesFirst) {
  std::vector<fs::path> roots = {"/p", "/p/q"};
  Publisher child_first(roots);
  EXPECT_EQ(child_first.record(1, 30), (Published{{1, 30}}));
  EXPECT_EQ(child_first.record(0, 100), (Published{{0, 70}}));

  Publisher parent_first(roots);
  EXPECT_EQ(parent_first.record(0, 100), Published{}) << "waits for its child";
  // The last child releases the waiting parent in the same call; the child comes first in the
  // list, then 100 - 30 = 70.
  EXPECT_EQ(parent_first.record(1, 30), (Published{{1, 30}, {0, 70}}));
}

// Every order of recording three nested targets publishes 70, 20 and 10, each exactly once and
// never before its child is recorded.
TEST(Publisher, ThreeLevelsInEveryOrder) {
  std::vector<fs::path> roots = {"/p", "/p/q", "/p/q/r"};
  std::vector<std::uint64_t> full = {100, 30, 10};
  std::vector<std::size_t> order = {0, 1, 2};
  // The order starts sorted, which next_permutation needs to visit all six orders before it
  // returns false. Each pass builds a new Publisher because recorded sizes stay in it.
  do {
    Publisher pub(roots);
    std::vector<std::optional<std::uint64_t>> published(3);
    std::vector<bool> recorded(3, false);
    for (std::size_t t : order) {
      // Marked before the call, since record may answer with this very target.
      recorded[t] = true;
      for (auto [j, size] : pub.record(t, full[t])) {
        EXPECT_FALSE(published[j]) << "published twice";
        if (j < 2) {
          EXPECT_TRUE(recorded[j + 1]) << j << " before its child";
        }
        published[j] = size;
      }
    }
    // Only direct children are taken out: 100 - 30 = 70 and 30 - 10 = 20. Taking the innermost 10
    // from the outer target as well would remove it twice.
    EXPECT_EQ(published, (std::vector<std::optional<std::uint64_t>>{70, 20, 10}));
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(Publisher, SiblingsAreSubtractedAndTheSizeStopsAtZero) {
  std::vector<fs::path> roots = {"/p/a", "/p", "/p/b", "/p/bc"};
  Publisher pub(roots);
  EXPECT_EQ(pub.record(1, 50), Published{});
  EXPECT_EQ(pub.record(0, 40), (Published{{0, 40}}));
  // Children not yet recorded count as nothing here, so the interim answer is 50 - 40 = 10.
  EXPECT_EQ(pub.exclusive(1), 10u);
  EXPECT_EQ(pub.record(2, 5), (Published{{2, 5}}));
  EXPECT_EQ(pub.record(3, 20), (Published{{3, 20}, {1, 0}})) << "50 - 40 - 5 - 20 stops at 0";
}

}  // namespace
}  // namespace druvo
