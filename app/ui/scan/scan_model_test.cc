/*
 * Checks the model through compute and diff, on a fixed clock and a small hand-made list, so that
 * each expected figure can be worked out by hand. The first test pins the groups, rows and cap of
 * the popover and the window, the second the sharing of the name list between models. The last
 * takes a model, changes the state or the input, and compares the resulting diff with a table of
 * cases.
 */
#include "app/ui/scan/scan_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/temp_dir.h"

namespace druvo::ui::scan_model {
namespace {

constexpr std::int64_t NOW = 1'800'000'000;
constexpr std::int64_t DAY = 86400;

TargetDir target(const std::string& path, std::int64_t age_days, TargetKind kind, std::uint64_t size) {
  TargetDir t;
  t.path = path;
  // Whole days before NOW, so the age computed from it comes back as exactly age_days.
  t.modified = Timestamp{NOW - age_days * DAY, 0};
  t.kind = kind;
  t.size = size;
  return t;
}

// Four old Rust targets, an old and a recent node_modules, all measured; keep-days 7.
app::AppState four_and_two(const std::filesystem::path& root) {
  Config config;
  config.scan_dirs = {root};
  config.max_age_days = 7;
  app::AppState s(config);
  // Sizes run 4000, 3000, 2000, 1000, so the first target sets the scale and the fourth is the one
  // the fold hides.
  for (int i = 0; i < 4; ++i)
    s.targets.push_back(target("/w/r" + std::to_string(i) + "/target", 30, TargetKind::Target, 4000u - 1000u * i));
  s.targets.push_back(target("/w/web/node_modules", 30, TargetKind::NodeModules, 500));
  s.targets.push_back(target("/w/new/node_modules", 1, TargetKind::NodeModules, 100));
  // Settling each index makes the list fully measured; a case that needs an unmeasured target
  // erases its index again.
  for (std::size_t i = 0; i < s.targets.size(); ++i) s.settled.insert(i);
  return s;
}

// The other fields keep their defaults: not in the window, no scan or discovery running. Tests
// switch on just what they need.
Input popover() {
  Input in;
  in.now = Timestamp{NOW, 0};
  return in;
}

TEST(ScanModel, GroupsAndRowsOfThePopover) {
  testing::TempDir root;
  app::AppState s = four_and_two(root.path());
  Model m = compute(s, popover());
  ASSERT_EQ(m.groups.size(), 2u);
  // The folded Rust group shows three of its four old rows; node_modules shows its old one.
  EXPECT_EQ(m.groups[0].group, ArtifactGroup::Rust);
  EXPECT_EQ(m.groups[0].first, 0u);
  EXPECT_EQ(m.groups[0].count, 3u);
  EXPECT_EQ(m.groups[0].total, 4u);
  // 4000 + 3000 + 2000 + 1000: the hidden fourth row counts towards the group's bytes.
  EXPECT_EQ(m.groups[0].bytes, 10000u);
  EXPECT_EQ(m.groups[0].chevron_down, false);
  EXPECT_EQ(m.groups[1].group, ArtifactGroup::NodeModules);
  EXPECT_EQ(m.groups[1].first, 3u);
  EXPECT_EQ(m.groups[1].count, 1u);
  EXPECT_EQ(m.groups[1].total, 2u);
  ASSERT_EQ(m.rows.size(), 4u);
  // Rows 0 to 2 are targets 0 to 2. Target 3 is hidden, so row 3 is target 4, the old
  // node_modules.
  EXPECT_EQ(m.rows[3].index, 4u);
  EXPECT_EQ(m.scale, 4000u);
  EXPECT_DOUBLE_EQ(m.rows[1].fraction, 0.75);
  EXPECT_EQ(m.name(m.rows[0]), "r0");
  EXPECT_EQ(m.bands.header.total, 6u);
  EXPECT_EQ(m.bands.header.measured, 6u);

  Input window = popover();
  window.in_window = true;
  Model w = compute(s, window);
  // Four Rust rows and both node_modules, the recent one included.
  EXPECT_EQ(w.rows.size(), 6u) << "the window opens every group without a cap";
  EXPECT_FALSE(w.groups[0].chevron_down.has_value());
}

TEST(ScanModel, NamesAreComputedOncePerTargetList) {
  testing::TempDir root;
  app::AppState s = four_and_two(root.path());
  Model a = compute(s, popover());
  // Neither a size nor a tick goes into the hash, so the cached list must survive both changes.
  s.targets[0].size = 9000;
  s.selected = {1};
  Model b = compute(s, popover());
  EXPECT_EQ(a.names.get(), b.names.get()) << "same paths: the same name list";
  // The count stays at six, so it is the hash that has to notice this.
  s.targets[2].path = "/w/other/target";
  Model c = compute(s, popover());
  // a still holds the first list, so the new one cannot have been given the same address.
  EXPECT_NE(a.names.get(), c.names.get());
  EXPECT_EQ(c.name(c.rows[2]), "other");
}

// One change and the diff it must give. The flags stand in the order of Diff's fields, as the
// table fills them by position.
struct DiffCase {
  const char* what;
  std::function<void(app::AppState&, Input&)> change;  // after the first model, from a tick of target 0
  bool structure;
  bool header;
  bool verdict;
  bool footer;
  bool footer_height;
  // Positions in the model, not target indexes: group 0 is Rust and group 1 node_modules, and row
  // 3 is target 4.
  std::vector<std::size_t> groups;
  std::vector<std::size_t> rows;
};

TEST(ScanModel, DiffSaysWhatChanged) {
  // Some cases traced. With a largest size of 8000, row 1 goes from 0.75 to 0.375 and row 0 keeps
  // its full bar but changes its size, so all four rows differ, while group 1 holds no fraction
  // and stays equal. Ticking the old targets leaves out row 0, ticked from the start; hidden
  // target 3 shows only in its group's box. Renaming target 5 changes the structure although it
  // has no row, because the name list is new. Emptying target 4 keeps its group, now with no rows.
  const DiffCase cases[] = {
      {"nothing", [](app::AppState&, Input&) {}, false, false, false, false, false, {}, {}},
      {"a second tick keeps the footer's height: one box and the footer's figure",
       [](app::AppState& s, Input&) { s.selected = {0, 1}; }, false, false, false, true, false, {}, {1}},
      {"the last untick shrinks the footer", [](app::AppState& s, Input&) { s.selected.clear(); }, false, false,
       false, true, true, {0}, {0}},
      {"ticking every old target: boxes, groups and the verdict's offer",
       [](app::AppState& s, Input&) { s.selected = {0, 1, 2, 3, 4}; }, false, false, true, true, false, {0, 1},
       {1, 2, 3}},
      {"a shown row's new size below the largest: its bar and figure, its group, the header",
       [](app::AppState& s, Input&) { s.targets[2].size = 2500; }, false, true, true, false, false, {0}, {2}},
      {"a new largest size moves every bar, and the ticked size in the footer",
       [](app::AppState& s, Input&) { s.targets[0].size = 8000; }, false, true, true, true, false, {0},
       {0, 1, 2, 3}},
      {"a hidden row's size changes only its group and the header",
       [](app::AppState& s, Input&) { s.targets[3].size = 900; }, false, true, true, false, false, {0}, {}},
      {"a row still being measured: the footer waits for its figure",
       [](app::AppState& s, Input&) { s.settled.erase(2); }, false, true, true, true, false, {0}, {2}},
      {"unfolding a group adds rows", [](app::AppState& s, Input&) { s.expanded = {"rust"}; }, true, false, false,
       false, false, {}, {}},
      {"a new target list", [](app::AppState& s, Input&) { s.targets[5].path = "/w/newer/node_modules"; }, true,
       false, false, false, false, {}, {}},
      {"a target measured empty leaves the list", [](app::AppState& s, Input&) { s.targets[4].size = 0; }, true,
       true, true, false, false, {}, {}},
      {"discovery starts: header and verdict", [](app::AppState&, Input& in) { in.discovering = true; }, false, true,
       true, false, false, {}, {}},
      {"the window is shown: the footer's button", [](app::AppState&, Input& in) { in.window_visible = true; },
       false, false, false, true, false, {}, {}},
  };
  testing::TempDir root;
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh state for each case keeps one change from leaking into the next.
    app::AppState s = four_and_two(root.path());
    s.selected = {0};
    Input in = popover();
    // Has to be computed before the change runs, as both models come from the same state object.
    Model before = compute(s, in);
    c.change(s, in);
    Diff d = diff(before, compute(s, in));
    EXPECT_EQ(d.structure, c.structure);
    EXPECT_EQ(d.header, c.header);
    EXPECT_EQ(d.verdict, c.verdict);
    EXPECT_EQ(d.footer, c.footer);
    EXPECT_EQ(d.footer_height, c.footer_height);
    EXPECT_EQ(d.groups, c.groups);
    EXPECT_EQ(d.rows, c.rows);
    // footer_height is left out, as it is in empty(): a height change comes with a changed footer,
    // which already counts.
    EXPECT_EQ(d.empty(), !c.structure && !c.header && !c.verdict && !c.footer && c.groups.empty() && c.rows.empty());
  }
}

}  // namespace
}  // namespace druvo::ui::scan_model
