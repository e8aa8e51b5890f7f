// The settings page: a single column (the popover, and the window's settings column) or the
// wide form for the window.
#pragma once

#include <utility>

#include "app/logic/actions.h"
#include "app/logic/dispatcher.h"
#include "app/logic/state.h"
#include "app/platform/view.h"
#include "app/ui/kit/theme.h"

namespace druvo::ui::settings_frame {

// The widest the settings column grows in the window.
inline constexpr double COLUMN_MAX = 560;

// The most the popover's body shows before it scrolls: 440 points, 590 with the interval list
// open, 560 with the depth list open. The page adds its header and footer (100).
double popover_cap(app::Disclosure open);

// The single-column page and its height; `in_window` with the window's content `height`.
std::pair<platform::View*, double> build_column(const app::AppState& state, const Theme& theme,
                                                app::MenuHandler& handler, bool in_window, double height);

// The page for the window, `width` × `height`.
platform::View* build_wide(const app::AppState& state, const Theme& theme, app::MenuHandler& handler, double width,
                           double height);

}  // namespace druvo::ui::settings_frame
