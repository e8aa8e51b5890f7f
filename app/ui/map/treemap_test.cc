#include "app/ui/map/treemap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <map>
#include <random>
#include <set>

#include "core/saturating.h"

namespace druvo::ui::treemap {
namespace {

constexpr double EPS = 1e-6;

bool overlap(const Rect& a, const Rect& b) {
  double w = std::min(a.max_x(), b.max_x()) - std::max(a.x, b.x);
  double h = std::min(a.max_y(), b.max_y()) - std::max(a.y, b.y);
  return w > 1e-6 && h > 1e-6;
}

// Checks every property a layout must have, whatever the input.
void check_layout(const std::vector<std::uint64_t>& sizes, double width, double height,
                  const std::vector<int>& kinds = {}) {
  SCOPED_TRACE(::testing::Message() << sizes.size() << " entries in " << width << " x " << height << ", "
                                    << (kinds.empty() ? "one kind" : "kinds"));
  std::vector<Cell> out = cells(sizes, width, height, kinds);
  std::size_t k = budget(width, height);
  ASSERT_GE(k, MIN_TILES);
  ASSERT_LE(k, MAX_TILES);
  auto kind = [&](std::size_t i) { return kinds.empty() ? 0 : kinds[i]; };
  // Entry a comes before entry b in size order (equal sizes in index order).
  auto before = [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b] || (sizes[a] == sizes[b] && a < b); };

  // The budget: at most k cells, all of them used when there are more entries; beyond it the
  // smallest entries share one cell per kind.
  if (sizes.size() <= k) {
    ASSERT_EQ(out.size(), sizes.size());
    for (const Cell& c : out) EXPECT_EQ(c.indices.size(), 1u);
  } else {
    ASSERT_LE(out.size(), k);
    // Some cut in size order: every entry before it stands alone, the ones from it on share one
    // cell per kind (a kind with one entry there has a cell of one).
    std::vector<std::size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), before);
    std::set<std::vector<std::size_t>> got;
    for (const Cell& c : out) got.insert(c.indices);
    bool found = false;
    for (std::size_t cut = 0; cut <= order.size() && !found; ++cut) {
      std::set<std::vector<std::size_t>> want;
      for (std::size_t p = 0; p < cut; ++p) want.insert({order[p]});
      std::map<int, std::vector<std::size_t>> rest;
      for (std::size_t p = cut; p < order.size(); ++p) rest[kind(order[p])].push_back(order[p]);
      for (auto& [_, cell] : rest) want.insert(cell);
      found = want == got;
    }
    EXPECT_TRUE(found) << "the smallest share one cell per kind";
  }
  // Each cell's entries in size order; cells largest first.
  std::size_t covered = 0;
  for (std::size_t c = 0; c < out.size(); ++c) {
    covered += out[c].indices.size();
    for (std::size_t p = 1; p < out[c].indices.size(); ++p)
      ASSERT_TRUE(before(out[c].indices[p - 1], out[c].indices[p])) << "order broken in cell " << c;
    if (c > 0) EXPECT_GE(out[c - 1].bytes, out[c].bytes);
  }
  ASSERT_EQ(covered, sizes.size());
  std::vector<std::size_t> flat;
  for (const Cell& c : out) flat.insert(flat.end(), c.indices.begin(), c.indices.end());
  std::sort(flat.begin(), flat.end());
  EXPECT_TRUE(std::adjacent_find(flat.begin(), flat.end()) == flat.end()) << "every entry exactly once";
  for (const Cell& c : out) {
    std::uint64_t sum = 0;
    for (std::size_t i : c.indices) sum = sat_add(sum, sizes[i]);
    EXPECT_EQ(c.bytes, sum);
  }

  double inner_w = std::max(width - 2 * INSET, 0.0), inner_h = std::max(height - 2 * INSET, 0.0);
  double inner = inner_w * inner_h;
  double total = 0;
  for (const Cell& c : out) total += std::max(double(c.bytes), 1.0);

  for (std::size_t a = 0; a < out.size(); ++a) {
    const Rect& r = out[a].rect;
    // No negative or non-finite sides, and inside the inset frame.
    ASSERT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height));
    EXPECT_GE(r.width, 0);
    EXPECT_GE(r.height, 0);
    EXPECT_GE(r.x, INSET - EPS);
    EXPECT_GE(r.y, INSET - EPS);
    EXPECT_LE(r.max_x(), INSET + inner_w + 1e-6 * std::max(1.0, inner_w));
    EXPECT_LE(r.max_y(), INSET + inner_h + 1e-6 * std::max(1.0, inner_h));
    for (std::size_t b = a + 1; b < out.size(); ++b) {
      EXPECT_FALSE(overlap(r, out[b].rect)) << "cells " << a << " and " << b << " overlap";
    }
    // Areas follow the weights; a cell left without room can only be one whose share was tiny.
    double want = inner * std::max(double(out[a].bytes), 1.0) / total;
    double area = r.width * r.height;
    if (area > 0) {
      EXPECT_NEAR(area, want, 1e-6 * inner + 1e-9) << "cell " << a;
    } else if (inner_w > 0.5 && inner_h > 0.5) {
      EXPECT_LE(want, 0.5 * std::max(inner_w, inner_h) + 1e-6) << "cell " << a << " dropped";
    }
  }
}

TEST(TreemapTest, PropertiesHoldForRandomInputs) {
  std::mt19937_64 rng(20261213);
  std::uniform_int_distribution<int> count(0, 120);
  std::uniform_real_distribution<double> side(0, 900);
  std::uniform_int_distribution<int> shape(0, 3);
  for (int run = 0; run < 600; ++run) {
    std::vector<std::uint64_t> sizes(std::size_t(count(rng)));
    int kind = shape(rng);
    for (auto& s : sizes) {
      switch (kind) {
        case 0: s = rng() % 1000; break;                          // small, many equal and zero
        case 1: s = 1 + rng() % (std::uint64_t(1) << 40); break;  // up to a terabyte
        case 2: s = rng() % 4; break;                             // mostly ties
        default: s = (rng() % 2) ? (std::uint64_t(1) << 50) : 1024; break;  // 1 PB beside 1 KB
      }
    }
    double w = side(rng), h = side(rng);
    check_layout(sizes, w, h);
    std::vector<int> kinds(sizes.size());
    for (int& k : kinds) k = int(rng() % 3);
    check_layout(sizes, w, h, kinds);
    if (HasFatalFailure()) return;
  }
}

TEST(TreemapTest, BudgetFollowsTheInnerArea) {
  struct Case {
    double w, h;
    std::size_t want;
  };
  const Case cases[] = {
      {557, 544, 40},  // 543 × 530 / 4200 = 68, clamped
      {100, 100, 3},   // 86 × 86 / 4200 = 1
      {14, 200, 3},    // no inner width
      {0, 0, 3},
      {-5, 300, 3},
      {214, 224, 10},  // 200 × 210 / 4200 = 10 exactly
  };
  for (const Case& c : cases) EXPECT_EQ(budget(c.w, c.h), c.want) << c.w << " x " << c.h;
}

std::vector<std::uint64_t> descending(std::size_t n) {
  std::vector<std::uint64_t> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(1000 * (n - i));
  return v;
}

TEST(TreemapTest, FiftyTargetsInTheWindowFrameGiveThirtyNineTilesAndOnePatch) {
  std::vector<Cell> out = cells(descending(50), 557, 544);
  ASSERT_EQ(out.size(), 40u);
  auto shared = std::find_if(out.begin(), out.end(), [](const Cell& c) { return c.indices.size() > 1; });
  ASSERT_NE(shared, out.end());
  EXPECT_EQ(shared->indices.size(), 11u);
  EXPECT_EQ(shared->indices.front(), 39u);
  EXPECT_EQ(shared->indices.back(), 49u);
  // The shared cell (66,000 bytes) outweighs the largest target (50,000): it is laid out first.
  EXPECT_EQ(shared, out.begin());
  EXPECT_EQ(cells(descending(40), 557, 544).size(), 40u);
  for (const Cell& c : cells(descending(40), 557, 544)) EXPECT_EQ(c.indices.size(), 1u);
}

TEST(TreemapTest, SmallFrameKeepsTheTwoLargestAlone) {
  std::vector<Cell> out = cells({10, 50, 20, 40, 30}, 100, 100);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].indices, (std::vector<std::size_t>{4, 2, 0}));
  EXPECT_EQ(out[0].bytes, 60u);
  EXPECT_EQ(out[1].indices, (std::vector<std::size_t>{1}));
  EXPECT_EQ(out[2].indices, (std::vector<std::size_t>{3}));
}

// The smallest share one cell per kind, and every shared cell takes a place of the budget.
TEST(TreemapTest, TheSmallestShareOneCellPerKindWithinTheBudget) {
  struct Case {
    std::vector<int> kinds;
    std::vector<std::vector<std::size_t>> shared;  // the shared cells' indices, in layout order
    std::size_t alone;
  };
  // Sizes 600, 500, …, 100 (index order); a 100 × 100 frame holds 3 cells.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, {{2, 3, 4, 5}}, 2},          // one kind: as without kinds
      {{0, 0, 0, 1, 0, 1}, {{1, 2, 4}, {3, 5}}, 1},     // two kinds among the rest: one stands alone
      {{0, 1, 2, 0, 1, 2}, {{0, 3}, {1, 4}, {2, 5}}, 0},  // three kinds fill the budget alone
      {{0, 0, 1, 1, 2, 2}, {{0, 1}, {2, 3}, {4, 5}}, 0},
  };
  for (const Case& c : cases) {
    std::vector<Cell> out = cells({600, 500, 400, 300, 200, 100}, 100, 100, c.kinds);
    EXPECT_EQ(out.size(), 3u);
    std::vector<std::vector<std::size_t>> shared;
    std::size_t alone = 0, covered = 0;
    for (const Cell& cell : out) {
      covered += cell.indices.size();
      if (cell.indices.size() == 1) ++alone;
      else shared.push_back(cell.indices);
      for (std::size_t i = 1; i < cell.indices.size(); ++i)
        EXPECT_EQ(c.kinds[cell.indices[i]], c.kinds[cell.indices[0]]) << "one kind per shared cell";
    }
    EXPECT_EQ(covered, 6u);
    EXPECT_EQ(alone, c.alone);
    EXPECT_EQ(shared, c.shared);
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_GE(out[i - 1].bytes, out[i].bytes) << "largest first";
  }
}

TEST(TreemapTest, EqualSizesKeepTargetOrderAndZeroStillWeighsOne) {
  std::vector<Cell> out = cells({5, 5}, 200, 100);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].indices, (std::vector<std::size_t>{0}));
  EXPECT_EQ(out[1].indices, (std::vector<std::size_t>{1}));

  // Two entries of 0 bytes share the area evenly.
  out = cells({0, 0}, 214, 114);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[0].rect.width * out[0].rect.height, 100 * 100, 1e-6);
  EXPECT_NEAR(out[1].rect.width * out[1].rect.height, 100 * 100, 1e-6);
}

TEST(TreemapTest, FrameWithoutInnerWidthLaysNothingOut) {
  std::vector<Cell> out = cells({3, 2, 1}, 14, 200);
  ASSERT_EQ(out.size(), 3u);
  for (const Cell& c : out) EXPECT_EQ(c.rect, (Rect{7, 7, 0, 0}));
  EXPECT_TRUE(cells({}, 300, 300).empty());
}

TEST(TreemapTest, RowsFollowTheShorterSide) {
  // A wide frame: the first row stands along the left edge; a tall one: along the bottom.
  std::vector<Cell> wide = cells({100}, 414, 214);
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0].rect, (Rect{7, 7, 400, 200}));
  std::vector<Cell> two = cells({300, 100}, 414, 114);
  EXPECT_EQ(two[0].rect, (Rect{7, 7, 300, 100}));
  EXPECT_EQ(two[1].rect, (Rect{307, 7, 100, 100}));
  std::vector<Cell> tall = cells({300, 100}, 114, 414);
  EXPECT_EQ(tall[0].rect, (Rect{7, 7, 100, 300}));
  EXPECT_EQ(tall[1].rect, (Rect{7, 307, 100, 100}));
}

TEST(TreemapTest, TwoThousandTargetsAndExtremeSizesStayInside) {
  std::vector<std::uint64_t> many(2000, 1024);
  many[7] = std::uint64_t(1) << 50;
  check_layout(many, 557, 544);
  check_layout({std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max(), 1}, 400, 300);
  check_layout({0}, 557, 544);
}

}  // namespace
}  // namespace druvo::ui::treemap
