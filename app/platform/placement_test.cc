#include "app/platform/placement.h"

#include <gtest/gtest.h>

#include <string>

namespace druvo::platform {
namespace {

const QSize POPOVER(380, 240);
const QRect NO_ITEM;

ScreenArea screen(QRect geometry, int top, int bottom, int left, int right) {
  return {geometry, geometry.adjusted(left, top, -right, -bottom)};
}

TEST(PlacementTest, PopoverHangsOffThePanelInsideTheAvailableArea) {
  const QRect s800(0, 0, 800, 600);
  struct Case {
    std::string name;
    std::vector<ScreenArea> screens;
    QRect item;
    QPoint click;
    QSize size;
    QPoint origin;
  };
  const Case cases[] = {
      // A click inside a 28-pixel top panel: below the panel, centred on the click.
      {"top panel, click", {screen(s800, 28, 0, 0, 0)}, NO_ITEM, {400, 16}, POPOVER, {210, 32}},
      {"top panel, click at the right edge", {screen(s800, 28, 0, 0, 0)}, NO_ITEM, {795, 10}, POPOVER, {420, 32}},
      {"top panel, click at the left edge", {screen(s800, 28, 0, 0, 0)}, NO_ITEM, {3, 10}, POPOVER, {0, 32}},
      {"bottom panel, click", {screen(s800, 0, 28, 0, 0)}, NO_ITEM, {400, 590}, POPOVER, {210, 328}},
      {"left panel, click", {screen(s800, 0, 0, 40, 0)}, NO_ITEM, {20, 300}, POPOVER, {44, 180}},
      {"right panel, click near the bottom", {screen(s800, 0, 0, 0, 40)}, NO_ITEM, {780, 590}, POPOVER, {376, 360}},
      // The item's geometry wins over the click when the tray tells it.
      {"tray without a strut, item known", {screen(s800, 0, 0, 0, 0)}, {700, 2, 24, 24}, {0, 300}, POPOVER,
       {420, 30}},
      {"tray without a strut, item in the corner", {screen(s800, 0, 0, 0, 0)}, {777, 1, 22, 26}, {0, 300}, POPOVER,
       {420, 31}},
      {"top panel with a strut, item known", {screen(s800, 28, 0, 0, 0)}, {300, 2, 24, 24}, {0, 0}, POPOVER,
       {121, 32}},
      // Panels at the top and the bottom: the click names the one holding the item.
      {"two panels, click in the bottom one", {screen(s800, 28, 30, 0, 0)}, NO_ITEM, {100, 585}, POPOVER,
       {0, 326}},
      {"two panels, click in the top one", {screen(s800, 28, 30, 0, 0)}, NO_ITEM, {100, 5}, POPOVER, {0, 32}},
      // A popover taller than the available area still starts below the panel.
      {"taller than the screen", {screen(s800, 28, 0, 0, 0)}, NO_ITEM, {400, 16}, {380, 700}, {210, 28}},
      // Two screens side by side: the click's screen, its own panel and its own edges.
      {"second screen, bottom panel",
       {screen(s800, 28, 0, 0, 0), screen({800, 0, 1024, 768}, 0, 30, 0, 0)},
       NO_ITEM,
       {1500, 750},
       POPOVER,
       {1310, 494}},
      {"second screen, click at its right edge",
       {screen(s800, 28, 0, 0, 0), screen({800, 0, 1024, 768}, 0, 30, 0, 0)},
       NO_ITEM,
       {1820, 755},
       POPOVER,
       {1444, 494}},
      {"first screen beside a second one",
       {screen(s800, 28, 0, 0, 0), screen({800, 0, 1024, 768}, 0, 30, 0, 0)},
       NO_ITEM,
       {790, 12},
       POPOVER,
       {420, 32}},
      // A second screen stacked below the first, whose panel sits at the top of the first.
      {"screen below, no struts, click near its top",
       {screen(s800, 28, 0, 0, 0), screen({0, 600, 800, 600}, 0, 0, 0, 0)},
       NO_ITEM,
       {400, 603},
       POPOVER,
       {210, 608}},
  };
  for (const Case& c : cases) {
    QPoint got = popover_origin(c.item, c.click, c.size, c.screens);
    EXPECT_EQ(got, c.origin) << c.name << ": got " << got.x() << "," << got.y();
    // Whatever the case, the popover's top-left lies inside the available area of its screen.
    std::optional<ScreenArea> s = screen_for(c.item.isEmpty() ? QRect(c.click, QSize(1, 1)) : c.item, c.screens);
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->available.contains(got)) << c.name;
  }
}

TEST(PlacementTest, PanelEdgeFollowsStrutsThenTheNearestEdge) {
  const QRect g(0, 0, 1000, 800);
  struct Case {
    std::string name;
    ScreenArea screen;
    QRect anchor;
    PanelEdge edge;
  };
  const Case cases[] = {
      {"inside the top strut", screen(g, 30, 0, 0, 0), {500, 10, 1, 1}, PanelEdge::Top},
      {"inside the bottom strut", screen(g, 0, 30, 0, 0), {500, 790, 1, 1}, PanelEdge::Bottom},
      {"inside the left strut", screen(g, 0, 0, 48, 0), {10, 400, 1, 1}, PanelEdge::Left},
      {"inside the right strut", screen(g, 0, 0, 0, 48), {990, 400, 1, 1}, PanelEdge::Right},
      // An anchor in the open area (a panel that overlaps windows): the widest strut.
      {"outside every strut", screen(g, 24, 40, 0, 0), {500, 400, 1, 1}, PanelEdge::Bottom},
      // No struts at all: the nearest edge.
      {"no struts, near the top", screen(g, 0, 0, 0, 0), {900, 5, 20, 20}, PanelEdge::Top},
      {"no struts, near the right", screen(g, 0, 0, 0, 0), {995, 400, 1, 1}, PanelEdge::Right},
      {"no struts, near the bottom", screen(g, 0, 0, 0, 0), {100, 795, 1, 1}, PanelEdge::Bottom},
      // An XEmbed tray's item in the top-right corner: a pixel nearer the right than the top.
      {"no struts, item in the top-right corner", screen(g, 0, 0, 0, 0), {977, 1, 22, 26}, PanelEdge::Top},
      {"no struts, item in the bottom-left corner", screen(g, 0, 0, 0, 0), {1, 775, 22, 24}, PanelEdge::Bottom},
      {"no struts, item of a left panel", screen(g, 0, 0, 0, 0), {2, 60, 24, 24}, PanelEdge::Left},
  };
  for (const Case& c : cases) EXPECT_EQ(panel_edge(c.anchor, c.screen), c.edge) << c.name;
}

TEST(PlacementTest, ScreenIsTheOneHoldingTheAnchorOrTheNearest) {
  std::vector<ScreenArea> screens = {screen({0, 0, 800, 600}, 0, 0, 0, 0), screen({800, 0, 800, 600}, 0, 0, 0, 0)};
  EXPECT_EQ(screen_for({900, 10, 1, 1}, screens)->geometry.x(), 800);
  EXPECT_EQ(screen_for({10, 10, 1, 1}, screens)->geometry.x(), 0);
  // Off every screen (a stale click position): the nearest one.
  EXPECT_EQ(screen_for({2000, 300, 1, 1}, screens)->geometry.x(), 800);
  EXPECT_FALSE(screen_for({0, 0, 1, 1}, {}).has_value());
  // Without screens the popover still goes under the anchor.
  EXPECT_EQ(popover_origin(NO_ITEM, {400, 10}, POPOVER, {}), QPoint(210, 15));
}

// A popover no taller than its room lies wholly inside the available area, away from the panel.
TEST(PlacementTest, PopoverRoomIsWhatTheAvailableAreaLeavesBesideThePanel) {
  const QRect s800(0, 0, 800, 500);
  struct Case {
    std::string name;
    std::vector<ScreenArea> screens;
    QRect item;
    QPoint click;
    int room;
  };
  const Case cases[] = {
      // An 800 × 500 screen (1600 × 1000 at 200 %) with a 14-point panel at the top and bottom.
      {"top and bottom panels, item in the top one", {screen(s800, 14, 14, 0, 0)}, {700, 0, 14, 14}, {}, 468},
      {"top and bottom panels, click in the bottom one", {screen(s800, 14, 14, 0, 0)}, NO_ITEM, {300, 495}, 468},
      {"top panel only", {screen(s800, 28, 0, 0, 0)}, NO_ITEM, {400, 10}, 468},
      {"no struts, item in the corner", {screen(s800, 0, 0, 0, 0)}, {777, 1, 22, 26}, {}, 469},
      {"left panel", {screen(s800, 0, 0, 40, 0)}, NO_ITEM, {20, 300}, 500},
      {"second, taller screen", {screen(s800, 28, 0, 0, 0), screen({800, 0, 1024, 768}, 0, 30, 0, 0)}, NO_ITEM,
       {1500, 750}, 734},
  };
  for (const Case& c : cases) {
    std::optional<int> room = popover_room(c.item, c.click, c.screens);
    ASSERT_TRUE(room.has_value()) << c.name;
    EXPECT_EQ(*room, c.room) << c.name;
    for (int h : {100, *room}) {
      QPoint at = popover_origin(c.item, c.click, {380, h}, c.screens);
      std::optional<ScreenArea> s = screen_for(c.item.isEmpty() ? QRect(c.click, QSize(1, 1)) : c.item, c.screens);
      EXPECT_TRUE(s->available.contains(QRect(at, QSize(380, h)))) << c.name << " height " << h;
    }
  }
  EXPECT_FALSE(popover_room(NO_ITEM, {1, 1}, {}).has_value());
}

TEST(PlacementTest, WindowFitsTheAvailableAreaWithItsFrame) {
  const QMargins frame(2, 20, 2, 2);
  const QSize wanted(960, 640), minimum(820, 580);
  struct Case {
    std::string name;
    QRect available;
    std::optional<QPoint> at;
    QSize min;
    QRect content;
  };
  const Case cases[] = {
      {"room to spare: centred", {0, 28, 1920, 1052}, std::nullopt, minimum, {480, 243, 960, 640}},
      // 800 × 500 with a 14-point panel at the top and bottom: shrunk below the wanted minimum.
      {"short screen", {0, 14, 800, 472}, std::nullopt, {796, 450}, {2, 34, 796, 450}},
      {"kept where it is when it fits", {0, 0, 1920, 1080}, QPoint(100, 300), minimum, {100, 300, 960, 640}},
      {"moved back inside", {0, 0, 1280, 800}, QPoint(-160, -102), minimum, {2, 20, 960, 640}},
      {"off the right of a second screen", {1280, 0, 1280, 800}, QPoint(2400, 500), minimum, {1598, 158, 960, 640}},
  };
  for (const Case& c : cases) {
    WindowFit fit = fit_window(c.available, wanted, minimum, frame, c.at);
    EXPECT_EQ(fit.minimum, c.min) << c.name;
    EXPECT_EQ(fit.content, c.content) << c.name;
    EXPECT_TRUE(c.available.contains(fit.content.marginsAdded(frame))) << c.name;
  }
}

}  // namespace
}  // namespace druvo::platform
