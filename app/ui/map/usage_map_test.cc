#include "app/ui/map/usage_map.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "app/logic/app_fixture.h"
#include "app/logic/names.h"
#include "app/platform/animation.h"
#include "app/platform/appearance.h"
#include "app/platform/host.h"
#include "app/ui/kit/widgets.h"

namespace druvo::ui::usage_map {
namespace {

using app::AppState;

class UsageMapTest : public app::testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    platform::set_reduce_motion_override(false);
  }
  void TearDown() override {
    delete page;
    platform::set_reduce_motion_override(std::nullopt);
    AppFixture::TearDown();
  }

  // Targets of these sizes, all measured, alternating Rust targets and node_modules.
  void targets(const std::vector<std::uint64_t>& sizes) {
    std::vector<TargetDir> list;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      TargetDir t;
      t.path = root / ("p" + std::to_string(i)) / (i % 2 ? "node_modules" : "target");
      t.size = sizes[i];
      t.kind = i % 2 ? TargetKind::NodeModules : TargetKind::Target;
      list.push_back(t);
    }
    set_targets(std::move(list));
  }

  MapView* build(platform::Rect frame = {403, 48, 535, 496}) {
    delete page;
    page = new platform::View(nullptr, {0, 0, 960, 640});
    MapView* map = app::with_state_ret<MapView*>(nullptr, [&](AppState& s) {
      return draw_column(page, frame, s, Theme::light());
    });
    page->show();
    return map;
  }

  std::string caption(MapView*) {
    // The caption line is the label under the map.
    for (auto* label : platform::find_items<platform::Label>(page)) {
      if (platform::frame_of(label).y < 48) return label->text_attributes().text;
    }
    return "(none)";
  }

  // A press at `p` (points of the map) delivered by a surface showing the page.
  void click(MapView* map, platform::Point p) {
    platform::Host host;
    host.resize(int(page->frame().width), int(page->frame().height));
    host.set_root(page);
    QRectF r = map->rect_in_host();
    QPointF at(r.left() + p.x, r.top() + r.height() - p.y);
    QMouseEvent press(QEvent::MouseButtonPress, at, host.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&host, &press);
    host.take_root();
  }

  platform::Point centre(const tile::Patch& p) { return {p.rect.x + p.rect.width / 2, p.rect.y + p.rect.height / 2}; }

  platform::View* page = nullptr;
};

TEST_F(UsageMapTest, TicksAndDimsTilesAndClicksToggleTheTarget) {
  targets({4 << 20, 3 << 20, 2 << 20, 1 << 20});
  MapView* map = build();
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->tiles().size(), 4u);
  EXPECT_EQ(caption(map), "4 targets · 10.0 MB · click a tile to tick it");
  // Nothing ticked: every tile dimmed.
  for (tile::TileView* t : map->tiles()) {
    EXPECT_EQ(t->state(), tile::State::Dim);
    EXPECT_DOUBLE_EQ(t->alpha(), 0.42);
  }
  // A click on the second tile ticks target 1, exactly as its check box does.
  click(map, centre(map->patches()[1]));
  EXPECT_EQ(state([](AppState& s) { return s.selected; }), (app::IndexSet{1}));
  EXPECT_EQ(rec.count("selection_changed"), 1u);
  // The live patch syncs the map: that tile comes to full strength over 0.3 seconds.
  map->sync({1});
  EXPECT_EQ(map->tiles()[1]->state(), tile::State::Full);
  EXPECT_EQ(platform::running_animations(map->tiles()[1]), 1);
  EXPECT_EQ(map->tiles()[0]->state(), tile::State::Dim);
  // A second click unticks it.
  click(map, centre(map->patches()[1]));
  EXPECT_TRUE(state([](AppState& s) { return s.selected; }).empty());
  // The first tick started the reclaim analysis: let it land, so no thread outlives the test.
  ASSERT_TRUE(queue.run_until([] { return app::RECLAIM_LANDED.load(); }));
}

TEST_F(UsageMapTest, HoverNamesTheTileAndLeavingRestoresTheCaption) {
  targets({4 << 20, 1 << 20});
  MapView* map = build();
  std::string resting = caption(map);
  map->point_at(0);
  EXPECT_EQ(map->patches()[0].name, "p0");
  EXPECT_EQ(caption(map), "p0 · 4.0 MB · " + app::names::display_path(root / "p0" / "target"));
  map->point_at(std::nullopt);
  EXPECT_EQ(caption(map), resting);
}

// Beyond the frame's budget the smallest targets share one tile per group, named with the
// group; a click on one ticks its group exactly as the group's box does, and a second unticks it.
TEST_F(UsageMapTest, GatheredTilesArePerGroupAndTickTheirGroup) {
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < 5; ++i) sizes.push_back(std::uint64_t(100 - i) << 20);
  targets(sizes);  // 0, 2, 4 Rust targets; 1, 3 node_modules
  MapView* map = build({403, 48, 100, 100});
  ASSERT_EQ(map->patches().size(), 3u);  // the budget of this frame
  auto patch_named = [&](const std::string& name) -> const tile::Patch* {
    for (const tile::Patch& p : map->patches())
      if (p.name == name) return &p;
    return nullptr;
  };
  const tile::Patch* rust = patch_named("2 smaller targets · Rust targets");
  const tile::Patch* node = patch_named("2 smaller targets · node_modules");
  const tile::Patch* alone = patch_named(app::names::display_names(state([](AppState& s) { return s.targets; }))[0]);
  ASSERT_TRUE(rust && node && alone);
  EXPECT_EQ(rust->indices, (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(node->indices, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(alone->indices, (std::vector<std::size_t>{0}));
  // Laid out largest first: the two shared tiles outweigh the one that stands alone.
  EXPECT_EQ(&map->patches()[2], alone);

  click(map, centre(*rust));
  EXPECT_EQ(state([](AppState& s) { return s.selected; }), (app::IndexSet{0, 2, 4}));
  click(map, centre(*rust));
  EXPECT_TRUE(state([](AppState& s) { return s.selected; }).empty());
  // Ticking both of a shared tile's targets brings it to full strength.
  map->sync({1, 3});
  EXPECT_EQ(map->tiles()[std::size_t(node - map->patches().data())]->state(), tile::State::Full);
}

TEST_F(UsageMapTest, NoMapWhileMeasuringOrWithNothingFound) {
  targets({1 << 20, 2 << 20});
  app::with_state([](AppState& s) { s.settled.erase(1); });
  MapView* map = build();
  EXPECT_TRUE(map->tiles().empty());
  EXPECT_EQ(caption(map), "Measuring… the map is drawn once every size is in");
  targets({});
  map = build();
  EXPECT_EQ(caption(map), "Nothing found to map");
}

// Every group with tiles is named: what does not fit the row goes on the next one, which takes its
// height off the map; only a group too wide for a row of its own is left out.
TEST_F(UsageMapTest, KeyWrapsGroupsOntoFurtherRowsAndTheMapGivesThemRoom) {
  targets({1 << 20, 2 << 20});  // Rust targets and node_modules
  struct Drawn {
    std::vector<std::string> labels;
    std::vector<double> label_y;
    platform::Rect map;
  };
  auto key = [&](double width) {
    delete page;
    page = new platform::View(nullptr, {0, 0, 960, 640});
    Drawn out;
    app::with_state([&](AppState& s) { out.map = draw_key(page, s, {403, 48, width, 400}, Theme::light()); });
    for (auto* l : platform::find_items<platform::Label>(page)) {
      out.labels.push_back(l->text_attributes().text);
      out.label_y.push_back(l->frame().y);
    }
    return out;
  };
  Drawn wide = key(500);
  EXPECT_EQ(wide.labels, (std::vector<std::string>{"Rust targets", "node_modules"}));
  EXPECT_EQ(wide.label_y[0], wide.label_y[1]);
  EXPECT_EQ(wide.map, (platform::Rect{403, 48, 500, 400}));

  double first = widgets::fitted_width("Rust targets", false, 11.5);
  double second = widgets::fitted_width("node_modules", false, 11.5);
  Drawn narrow = key(std::max(first, second) + 14 + 4);
  EXPECT_EQ(narrow.labels, (std::vector<std::string>{"Rust targets", "node_modules"}));
  EXPECT_EQ(narrow.label_y[0] - narrow.label_y[1], KEY_ROW);
  EXPECT_EQ(narrow.map, (platform::Rect{403, 48, std::max(first, second) + 14 + 4, 400 - KEY_ROW}));
  // The second row stays above what is left for the map.
  EXPECT_GE(narrow.label_y[1], narrow.map.y + narrow.map.height);

  Drawn none = key(std::min(first, second));
  EXPECT_TRUE(none.labels.empty());
  EXPECT_EQ(none.map.height, 400);
}

// A caption too long for the map's width drops its hint, then shortens in the middle.
TEST(UsageMapCaption, FitsTheWidth) {
  const std::string resting = "600 targets · 1.2 GB · click a tile to tick it";
  EXPECT_EQ(fitted_caption(resting, 2000), resting);
  double without_hint = widgets::fitted_width("600 targets · 1.2 GB", true, 11);
  EXPECT_EQ(fitted_caption(resting, without_hint + 1), "600 targets · 1.2 GB");
  const std::string hover = "webapp · 3.9 MB · ~/Projects/clients/a-very-long-name/webapp/node_modules";
  for (double width : {300.0, 200.0, 120.0}) {
    std::string shown = fitted_caption(hover, width);
    EXPECT_LE(widgets::fitted_width(shown, true, 11), width);
    EXPECT_NE(shown.find("…"), std::string::npos);
    EXPECT_EQ(shown.substr(0, 3), "web") << "the start stays";
    EXPECT_TRUE(shown.ends_with("les")) << "the end stays: " << shown;
  }
}

}  // namespace
}  // namespace druvo::ui::usage_map
