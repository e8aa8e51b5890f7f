// The clean page (a clean in progress) of the popover and the window.
#pragma once

#include "app/handler.h"
#include "app/platform/view.h"
#include "app/state.h"
#include "app/ui/theme.h"

namespace druvo::ui::clean_view {

// The page for the state: layout::width() wide; in the window (layout::window() set) the
// window's content size.
platform::View* build(const app::AppState& state, const Theme& theme, app::MenuHandler& handler);

}  // namespace druvo::ui::clean_view
