// Where the popover goes on the screen. Pure geometry in screen pixels (top-left origin, y
// growing downward, as the window system counts), so every case can be checked without a
// desktop.
//
// The popover hangs off the status item on the side of the screen where the item's panel is,
// and always lies inside the screen's available area: the part no panel reserves. The item's
// own geometry is the anchor when the tray tells it (an XEmbed tray does); a StatusNotifierItem
// host does not, so the point of the click that opened it stands in.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

namespace druvo::platform {

// One screen: its whole geometry and the part left after panels reserve their struts.
struct ScreenArea {
  QRect geometry;
  QRect available;
};

enum class PanelEdge { Top, Bottom, Left, Right };

// The gap between the panel (or the item) and the popover.
inline constexpr int POPOVER_GAP = 4;

// The screen the anchor lies on: the one containing its centre, else the nearest one; nothing
// without screens.
std::optional<ScreenArea> screen_for(const QRect& anchor, const std::vector<ScreenArea>& screens);

// The edge of `screen` where the panel holding `anchor` sits. An anchor inside a reserved strut
// names that strut's edge; otherwise the edge with the widest strut; a screen without struts
// gives the edge nearest to the anchor.
PanelEdge panel_edge(const QRect& anchor, const ScreenArea& screen);

// The top-left corner of a popover of `size`: under, above or beside the anchor away from the
// panel, centred on the anchor along the panel, then kept inside the available area. `item` is
// the item's geometry when known (empty or invalid when not), `click` the pointer position of
// the click that opened it.
QPoint popover_origin(const QRect& item, QPoint click, QSize size, const std::vector<ScreenArea>& screens);

// The height a popover placed by `popover_origin` can take without leaving the available area:
// what lies between the panel (and the gap) and the far edge for a panel along the top or bottom,
// the available height beside a side panel. Nothing without screens.
std::optional<int> popover_room(const QRect& item, QPoint click, const std::vector<ScreenArea>& screens);

// A window on a screen's available area. `frame` is what the window manager adds around the
// content (title bar, borders).
struct WindowFit {
  QSize minimum;  // the content's minimum size: the wanted minimum, or what the area allows
  QRect content;  // the content's geometry; its frame lies fully inside the area
};
// The content `size` shrunk to what the area holds (never below the fitted minimum), placed
// centred (`centre`) or at `content_at` moved just enough to bring the frame inside the area.
WindowFit fit_window(const QRect& available, QSize size, QSize wanted_minimum, const QMargins& frame,
                     std::optional<QPoint> content_at);

}  // namespace druvo::platform
