#include "app/platform/placement.h"

#include <algorithm>
#include <climits>

namespace druvo::platform {
namespace {

// Edges as exclusive coordinates: QRect's right() and bottom() are the last pixel inside.
int right_of(const QRect& r) { return r.x() + r.width(); }
int bottom_of(const QRect& r) { return r.y() + r.height(); }

long distance_squared(QPoint p, const QRect& r) {
  long dx = p.x() < r.x() ? r.x() - p.x() : (p.x() >= right_of(r) ? p.x() - right_of(r) + 1 : 0);
  long dy = p.y() < r.y() ? r.y() - p.y() : (p.y() >= bottom_of(r) ? p.y() - bottom_of(r) + 1 : 0);
  return dx * dx + dy * dy;
}

}  // namespace

std::optional<ScreenArea> screen_for(const QRect& anchor, const std::vector<ScreenArea>& screens) {
  QPoint c = anchor.center();
  const ScreenArea* best = nullptr;
  long best_distance = LONG_MAX;
  for (const ScreenArea& s : screens) {
    long d = distance_squared(c, s.geometry);
    if (d < best_distance) {
      best = &s;
      best_distance = d;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

PanelEdge panel_edge(const QRect& anchor, const ScreenArea& screen) {
  const QRect& g = screen.geometry;
  const QRect& a = screen.available;
  QPoint c = anchor.center();
  // Inside a reserved band: that band's panel holds the item.
  if (c.y() < a.y()) return PanelEdge::Top;
  if (c.y() >= bottom_of(a)) return PanelEdge::Bottom;
  if (c.x() < a.x()) return PanelEdge::Left;
  if (c.x() >= right_of(a)) return PanelEdge::Right;
  // The widest strut, in the order top, bottom, left, right when two are alike.
  struct Strut {
    PanelEdge edge;
    int size;
  };
  const Strut struts[] = {{PanelEdge::Top, a.y() - g.y()},
                          {PanelEdge::Bottom, bottom_of(g) - bottom_of(a)},
                          {PanelEdge::Left, a.x() - g.x()},
                          {PanelEdge::Right, right_of(g) - right_of(a)}};
  const Strut* widest = &struts[0];
  for (const Strut& s : struts) {
    if (s.size > widest->size) widest = &s;
  }
  if (widest->size > 0) return widest->edge;
  // No panel reserves space (or it hides itself): the nearest screen edge. Panels along the top
  // or bottom are the common kind, and an item in a corner is about as near to both edges, so a
  // side panel is taken only when the anchor is more than twice as near to that side.
  int top = c.y() - g.y(), bottom = bottom_of(g) - 1 - c.y();
  int left = c.x() - g.x(), right = right_of(g) - 1 - c.x();
  int vertical = std::min(top, bottom), horizontal = std::min(left, right);
  if (2 * horizontal < vertical) return left <= right ? PanelEdge::Left : PanelEdge::Right;
  return top <= bottom ? PanelEdge::Top : PanelEdge::Bottom;
}

QPoint popover_origin(const QRect& item, QPoint click, QSize size, const std::vector<ScreenArea>& screens) {
  QRect anchor = item.isValid() && !item.isEmpty() ? item : QRect(click, QSize(1, 1));
  int w = size.width();
  int h = size.height();
  QPoint c = anchor.center();
  std::optional<ScreenArea> screen = screen_for(anchor, screens);
  if (!screen) return {c.x() - w / 2, bottom_of(anchor) + POPOVER_GAP};
  const QRect& a = screen->available;

  int x = c.x() - w / 2;
  int y = c.y() - h / 2;
  switch (panel_edge(anchor, *screen)) {
    case PanelEdge::Top: y = std::max(bottom_of(anchor), a.y()) + POPOVER_GAP; break;
    case PanelEdge::Bottom: y = std::min(anchor.y(), bottom_of(a)) - POPOVER_GAP - h; break;
    case PanelEdge::Left: x = std::max(right_of(anchor), a.x()) + POPOVER_GAP; break;
    case PanelEdge::Right: x = std::min(anchor.x(), right_of(a)) - POPOVER_GAP - w; break;
  }
  // Inside the available area; a popover larger than it keeps its top-left corner inside.
  x = std::clamp(x, a.x(), std::max(a.x(), right_of(a) - w));
  y = std::clamp(y, a.y(), std::max(a.y(), bottom_of(a) - h));
  return {x, y};
}

std::optional<int> popover_room(const QRect& item, QPoint click, const std::vector<ScreenArea>& screens) {
  QRect anchor = item.isValid() && !item.isEmpty() ? item : QRect(click, QSize(1, 1));
  std::optional<ScreenArea> screen = screen_for(anchor, screens);
  if (!screen) return std::nullopt;
  const QRect& a = screen->available;
  int room = a.height();
  switch (panel_edge(anchor, *screen)) {
    case PanelEdge::Top: room = bottom_of(a) - (std::max(bottom_of(anchor), a.y()) + POPOVER_GAP); break;
    case PanelEdge::Bottom: room = std::min(anchor.y(), bottom_of(a)) - POPOVER_GAP - a.y(); break;
    case PanelEdge::Left:
    case PanelEdge::Right: break;
  }
  return std::max(room, 0);
}

WindowFit fit_window(const QRect& available, QSize size, QSize wanted_minimum, const QMargins& frame,
                     std::optional<QPoint> content_at) {
  int room_w = std::max(available.width() - frame.left() - frame.right(), 1);
  int room_h = std::max(available.height() - frame.top() - frame.bottom(), 1);
  WindowFit fit;
  fit.minimum = QSize(std::min(wanted_minimum.width(), room_w), std::min(wanted_minimum.height(), room_h));
  int w = std::clamp(size.width(), fit.minimum.width(), room_w);
  int h = std::clamp(size.height(), fit.minimum.height(), room_h);
  int left = available.x() + frame.left(), top = available.y() + frame.top();
  int x = left + (room_w - w) / 2, y = top + (room_h - h) / 2;
  if (content_at) {
    x = std::clamp(content_at->x(), left, left + room_w - w);
    y = std::clamp(content_at->y(), top, top + room_h - h);
  }
  fit.content = QRect(x, y, w, h);
  return fit;
}

}  // namespace druvo::platform
