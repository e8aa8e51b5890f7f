// The scan page: the disk header and verdict on top, the grouped list of found artifacts with
// check boxes in the middle, the footer with the clean button at the bottom; in the window the
// list keeps a 380-point column and the usage map fills the rest.
#pragma once

#include <optional>
#include <vector>

#include "app/logic/dispatcher.h"
#include "app/logic/state.h"
#include "app/platform/view.h"
#include "app/ui/kit/header.h"
#include "app/ui/kit/theme.h"
#include "app/ui/scan/live.h"
#include "app/ui/scan/menu_rows.h"
#include "app/ui/scan/scan_model.h"
#include "app/ui/text/empty_list.h"

namespace druvo::ui::scan_view {

inline constexpr double HEADER_BAND = 125;
inline constexpr double VERDICT_BAND = 30;
inline constexpr double POPOVER_LIST_ROOM = 555;
inline constexpr double POPOVER_MAX_HEIGHT = 680;
// The least the list keeps on a short screen: one row.
inline constexpr double MIN_LIST_VIEWPORT = 34;

// The page for the state (registers the live scan record). In the window (layout::window()
// set) it fills the window's content.
platform::View* build(const app::AppState& state, const Theme& theme, app::MenuHandler& handler);


// The popover page's heights: list viewport and total, for a list of content height `list`.
struct PopoverHeights {
  double viewport = 0;
  double total = 0;
};
// `room` is the height the popover may take on its screen: the list viewport shrinks to fit it
// (down to MIN_LIST_VIEWPORT).
PopoverHeights popover_heights(double list, bool has_selection, bool has_receipt,
                               std::optional<double> room = std::nullopt);

// The header, verdict and footer bands of a page `height` high.
struct Frame {
  Zone header;
  Zone verdict;
  Zone footer;
};
Frame draw_frame(platform::View* page, double height, const scan_model::Bands& bands, const Theme& theme);

// The groups and rows, drawn from the top of the list's document downward.
struct Drawn {
  std::vector<live::Row> rows;
  std::vector<live::Group> groups;
  std::vector<TargetDir> shown;  // the targets of `rows`, by position
};
Drawn draw_list(platform::View* document, const scan_model::Model& model, const app::AppState& state,
                const Theme& theme);

// A group header drawn again in place of `old` (its count, tick or fold changed).
live::Group redraw_group_header(const live::Group& old, const scan_model::Group& group, const Theme& theme);

}  // namespace druvo::ui::scan_view
