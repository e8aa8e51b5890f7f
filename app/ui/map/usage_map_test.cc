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

TEST_F(UsageMapTest, GatheredPatchIgnoresClicks) {
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < 5; ++i) sizes.push_back(std::uint64_t(100 - i) << 20);
  targets(sizes);
  MapView* map = build({403, 48, 100, 100});
  ASSERT_EQ(map->patches().size(), 3u);
  EXPECT_EQ(map->patches()[2].name, "3 smaller targets");
  click(map, centre(map->patches()[2]));
  EXPECT_TRUE(state([](AppState& s) { return s.selected; }).empty());
  EXPECT_EQ(rec.count("selection_changed"), 0u);
  // Ticking all three brings the gathered tile to full strength.
  map->sync({2, 3, 4});
  EXPECT_EQ(map->tiles()[2]->state(), tile::State::Full);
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

TEST_F(UsageMapTest, KeyDropsGroupsThatDoNotFit) {
  targets({1 << 20, 2 << 20});  // Rust targets and node_modules
  auto key_labels = [&](double width) {
    delete page;
    page = new platform::View(nullptr, {0, 0, 960, 640});
    app::with_state([&](AppState& s) { draw_key(page, s, {403, 48, width, 400}, Theme::light()); });
    std::vector<std::string> out;
    for (auto* l : platform::find_items<platform::Label>(page)) out.push_back(l->text_attributes().text);
    return out;
  };
  EXPECT_EQ(key_labels(500), (std::vector<std::string>{"Rust targets", "node_modules"}));
  double first = widgets::fitted_width("Rust targets", false, 11.5);
  EXPECT_EQ(key_labels(first + 14 + 18 + 20), (std::vector<std::string>{"Rust targets"}));
  EXPECT_TRUE(key_labels(first).empty());
}

}  // namespace
}  // namespace druvo::ui::usage_map
