/*
 * Checks the scan list's plan and the arithmetic and wording around it: folding, capping and
 * grouping of rows, which rows a scrolled list builds, list and popover heights, meta lines, size
 * texts and the header's bar. No view is built. The helpers make targets by age in days against a
 * fixed NOW and folds for the two surfaces, and the tests hand both to the planner with that same
 * NOW, so results do not depend on the clock.
 */
#include "app/ui/scan/menu_rows.h"

#include <gtest/gtest.h>

#include "app/ui/kit/header.h"
#include "app/ui/scan/scan_rows.h"
#include "app/ui/scan/scan_view.h"

namespace druvo::ui {
namespace {

constexpr std::int64_t NOW = 1'800'000'000;
constexpr std::int64_t DAY = 86400;

// A negative age puts the modification time ahead of NOW: -2 gives a target two days in the
// future.
TargetDir row(const std::string& path, std::int64_t age_days, TargetKind kind = TargetKind::Target,
              std::uint64_t size = 100) {
  TargetDir t;
  t.path = path;
  t.modified = Timestamp{NOW - age_days * DAY, 0};
  t.kind = kind;
  t.size = size;
  return t;
}

// `open` follows ALL_GROUPS order, so {true} opens the first group and leaves the other five
// folded.
Fold popover_fold(std::array<bool, 6> open = {}) {
  Fold f;
  f.keep_days = 7;
  f.cap = 3;
  f.open = open;
  return f;
}

// No cap is set, and with all groups open it would not be read anyway.
Fold window_fold() {
  Fold f;
  f.keep_days = 7;
  f.open.fill(true);
  return f;
}

// Five old rows and four recent ones, interleaved in target order.
std::vector<TargetDir> nine_rows() {
  std::vector<TargetDir> t;
  for (int i = 0; i < 9; ++i) t.push_back(row("/p/" + std::to_string(i) + "/target", i % 2 == 0 ? 30 : 1));
  return t;
}

std::vector<std::size_t> indices(const GroupPlan& g) {
  std::vector<std::size_t> v;
  for (const RowPlan& r : g.rows) v.push_back(r.index);
  return v;
}

TEST(MenuRows, FoldedGroupShowsThreeOldRowsUntilOpened) {
  auto targets = nine_rows();  // old: 0, 2, 4, 6, 8; recent: 1, 3, 5, 7
  auto folded = menu_rows::plan_groups(targets, {}, popover_fold(), Timestamp{NOW, 0});
  ASSERT_EQ(folded.size(), 1u);
  // Capped to three of the five old rows; the recent ones 1 and 3 are passed over although they
  // come earlier than 4 in the target list.
  EXPECT_EQ(indices(folded[0]), (std::vector<std::size_t>{0, 2, 4}));
  EXPECT_EQ(folded[0].total, 9u);
  EXPECT_EQ(folded[0].old, 5u);
  EXPECT_EQ(folded[0].recent, 4u);
  // Totals cover hidden rows too: nine targets of 100 bytes.
  EXPECT_EQ(folded[0].bytes, 900u);
  EXPECT_EQ(scan_rows::badge_text(folded[0].rows.size(), folded[0].total), "3 of 9");

  auto open = menu_rows::plan_groups(targets, {}, popover_fold({true}), Timestamp{NOW, 0});
  EXPECT_EQ(indices(open[0]), (std::vector<std::size_t>{0, 2, 4, 6, 8, 1, 3, 5, 7}));
  auto window = menu_rows::plan_groups(targets, {}, window_fold(), Timestamp{NOW, 0});
  EXPECT_EQ(indices(window[0]), indices(open[0]));
}

TEST(MenuRows, BadgeReadsThreeOfFiveForFiveOldFolded) {
  std::vector<TargetDir> t;
  for (int i = 0; i < 5; ++i) t.push_back(row("/p/" + std::to_string(i) + "/node_modules", 20, TargetKind::NodeModules));
  auto plans = menu_rows::plan_groups(t, {}, popover_fold(), Timestamp{NOW, 0});
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(scan_rows::badge_text(plans[0].rows.size(), plans[0].total), "3 of 5");
  // With all rows or none shown, the badge gives the bare total rather than "5 of 5" or "0 of 4".
  EXPECT_EQ(scan_rows::badge_text(5, 5), "5");
  EXPECT_EQ(scan_rows::badge_text(0, 4), "4");
}

// Both kinds belong to the Rust group, so the label is what tells them apart; with one kind it
// would say nothing new.
TEST(MenuRows, KindLabelsOnlyWhereAGroupMixesKinds) {
  std::vector<TargetDir> mixed = {row("/p/a/target", 30), row("/tmp/b/target", 30, TargetKind::TmpTarget)};
  auto m = menu_rows::plan_groups(mixed, {}, window_fold(), Timestamp{NOW, 0});
  ASSERT_EQ(m[0].rows.size(), 2u);
  EXPECT_EQ(m[0].rows[0].kind_label, "target");
  EXPECT_EQ(m[0].rows[1].kind_label, "tmp-target");

  std::vector<TargetDir> plain = {row("/p/a/target", 30), row("/p/b/target", 30)};
  auto p = menu_rows::plan_groups(plain, {}, window_fold(), Timestamp{NOW, 0});
  EXPECT_EQ(p[0].rows[0].kind_label, "");
  EXPECT_EQ(p[0].rows[1].kind_label, "");
}

TEST(MenuRows, GroupsInFixedOrderWithoutEmptyOnes) {
  std::vector<TargetDir> t = {row("/p/a/node_modules", 30, TargetKind::NodeModules), row("/p/b/target", 30),
                              row("/p/c/target", 30, TargetKind::Target, 0)};
  // Index 2 is in the empty set. The planner goes by that set and not by the size of 0.
  auto plans = menu_rows::plan_groups(t, {2}, window_fold(), Timestamp{NOW, 0});
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(plans[0].group, ArtifactGroup::Rust);
  EXPECT_EQ(indices(plans[0]), std::vector<std::size_t>{1});  // the measured-empty one is left out
  EXPECT_EQ(plans[1].group, ArtifactGroup::NodeModules);

  Membership m = Membership::of(t, {2}, window_fold(), Timestamp{NOW, 0});
  // Display order, not target order: the Rust row 1 comes before the node_modules row 0.
  EXPECT_EQ(m.indices, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(m.groups.size(), 2u);
  EXPECT_EQ(m.groups[0], std::make_pair(ArtifactGroup::Rust, std::size_t{1}));
}

TEST(MenuRows, OverflowingKeepDaysMakesOnlyFutureRowsOld) {
  TargetDir future = row("/p/f/target", -2);
  std::vector<TargetDir> t = {row("/p/a/target", 10000), future};
  Fold f = popover_fold();
  // Above max / 86400, so is_old gives up the age test: the 10 000-day row counts as recent and
  // stays hidden in the folded group, while the future row was already judged old.
  f.keep_days = std::numeric_limits<std::uint64_t>::max() / 1000;
  auto plans = menu_rows::plan_groups(t, {}, f, Timestamp{NOW, 0});
  EXPECT_EQ(indices(plans[0]), std::vector<std::size_t>{1});
}

// Which rows of a capped group list are built: those meeting the viewport, two more either side.
TEST(ScanLayout, RowsInView) {
  // `want` is half-open. With rows of 34, distance 60 and 238 visible span 60 to 298, which
  // touches rows 1 to 8; two more each side, clipped at 0, give {0, 11}.
  struct Case {
    double distance, visible;
    std::size_t count, margin;
    scan_rows::RowRange want;
  };
  const Case cases[] = {
      {0, 238, 12, 2, {0, 9}},       // the top: seven rows and two below
      {60, 238, 12, 2, {0, 11}},     // scrolled a little: rows 1 to 8 meet it
      {340, 238, 30, 2, {8, 19}},    // rows 10 to 16, two more either side
      {0, 238, 3, 2, {0, 3}},        // fewer rows than fit
      {5000, 238, 12, 2, {12, 12}},  // beyond the end: none
      {-10, 238, 12, 2, {0, 9}},     // above the top counts as the top
      {0, 238, 0, 2, {0, 0}},        // no rows
      {34, 68, 10, 0, {1, 3}},       // exactly two rows, no margin
      {17, 34, 10, 0, {0, 2}},       // half of two rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " " << c.visible << " " << c.count);
    EXPECT_EQ(scan_rows::rows_in_view(c.distance, c.visible, c.count, c.margin), c.want);
  }
}

// A popover list of 2 groups with 3 and 9 rows (the second open): 41 + 102 + 41 + 238 + 4.
TEST(ScanLayout, ListHeightsAndThePopoverViewport) {
  scan_model::Model model;
  model.groups.resize(2);
  model.groups[0].count = 3;
  model.groups[1].count = 9;
  // 102 is three rows of 34; the nine-row group stops at 238, which is seven.
  EXPECT_EQ(scan_model::list_height(model), 426);
  scan_model::Model tidy;
  tidy.said = empty_list::Kind::Tidy;
  EXPECT_EQ(scan_model::list_height(tidy), 48);

  // A short list fits either way; a long one loses 51 points to the taller footer.
  EXPECT_EQ(scan_view::popover_heights(426, false, false).viewport, 426);
  EXPECT_EQ(scan_view::popover_heights(426, true, false).viewport, 426);
  auto empty = scan_view::popover_heights(900, false, false);
  auto ticked = scan_view::popover_heights(900, true, false);
  // The total stops at 680. Ticking makes the footer 95 instead of 44, so the viewport gives up 51
  // and falls to 460; a receipt takes 20 more, hence 440 below.
  EXPECT_EQ(empty.viewport, 511);
  EXPECT_EQ(ticked.viewport, 511 - 51);
  EXPECT_EQ(ticked.total, 95 + 460 + 125);
  EXPECT_EQ(scan_view::popover_heights(900, true, true).viewport, 440);
  for (bool sel : {false, true})
    for (bool receipt : {false, true}) {
      auto h = scan_view::popover_heights(5000, sel, receipt);
      EXPECT_EQ(h.total, 680);
    }
}

TEST(ScanRowMeta, SaysWhatRemovalCosts) {
  struct Case {
    const char* path;
    TargetKind kind;
    const char* meta;
  };
  const Case cases[] = {
      {"/h/.cache/pip", TargetKind::Cache, "cache · 2d ago · re-downloads"},
      {"/h/.cache/huggingface/hub", TargetKind::Cache, "cache · 2d ago · re-downloads models"},
      {"/h/.cache/JetBrains/CLion2024.2", TargetKind::Cache, "cache · 2d ago · re-indexes"},
      {"/p/app/.venv", TargetKind::Build, "build · 2d ago · re-installs"},
      {"/h/.cache/pypoetry/virtualenvs/app-Xy3_a1b2-py3.12", TargetKind::Build, "build · 2d ago · re-installs"},
      {"/p/app/.cache/clangd", TargetKind::Build, "build · 2d ago"},
  };
  for (const Case& c : cases) EXPECT_EQ(scan_rows::meta(row(c.path, 2, c.kind, 1000), Timestamp{NOW, 0}), c.meta) << c.path;
}

// The note starts at exactly half: 499 of 1000 stays silent, 500 speaks. An empty target has 0 of
// 0 shared, which must not pass as half.
TEST(ScanRowMeta, SaysWhenMostOfATargetIsSharedWithOutside) {
  struct Case {
    TargetKind kind;
    std::uint64_t size, shared;
    const char* meta;
  };
  const Case cases[] = {
      {TargetKind::NodeModules, 1000, 0, "node_modules · 2d ago"},
      {TargetKind::NodeModules, 1000, 499, "node_modules · 2d ago"},
      {TargetKind::NodeModules, 1000, 500, "node_modules · 2d ago · shared with package store"},
      {TargetKind::NodeModules, 1000, 1000, "node_modules · 2d ago · shared with package store"},
      {TargetKind::Cache, 1000, 900, "cache · 2d ago · re-downloads · shared with other folders"},
      {TargetKind::Target, 0, 0, "target · 2d ago"},
  };
  for (const Case& c : cases) {
    TargetDir t = row("/p/x", 2, c.kind, c.size);
    t.shared = c.shared;
    EXPECT_EQ(scan_rows::meta(t, Timestamp{NOW, 0}), c.meta) << c.size << " " << c.shared;
  }
}

// Units step by 1024, so 1536 bytes read 1.5 KB; plain bytes are written without a space.
TEST(ScanSize, UnitsSpelledOut) {
  struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {512, "512B"},
      {1536, "1.5 KB"},
      {1536ull * 1024 * 1024, "1.5 GB"},
      {3ull * 1024 * 1024, "3.0 MB"},
      {2ull << 40, "2.0 TB"},
      {0, "0B"},
  };
  for (const auto& c : cases) EXPECT_EQ(header::scan_size(c.bytes), c.text) << c.bytes;
}

TEST(ScanHeaderBar, HalfAPercentStillShowsATwoPercentSliver) {
  // 1000 total, 600 free: 400 used of which 5 (0.5 %) reclaimable.
  auto p = header::scan_bar_parts(600, 1000, 5);
  // 0.005 is raised to 0.02, and the added 0.015 comes off the used part, so both still sum to the
  // true 0.4.
  EXPECT_DOUBLE_EQ(p.reclaimable, 0.02);
  EXPECT_NEAR(p.used, 0.395 - 0.015, 1e-12);
  auto none = header::scan_bar_parts(600, 1000, 0);
  EXPECT_DOUBLE_EQ(none.reclaimable, 0);
  EXPECT_DOUBLE_EQ(none.used, 0.4);
  // Reclaimable bytes beyond the used space count only up to it.
  auto over = header::scan_bar_parts(900, 1000, 5000);
  // Just 100 of 1000 are used, so 5000 reclaimable bytes fill that 0.1 and leave nothing for the
  // used part.
  EXPECT_DOUBLE_EQ(over.reclaimable, 0.1);
  EXPECT_DOUBLE_EQ(over.used, 0);
}

}  // namespace
}  // namespace druvo::ui
