// The done page (the result of a clean) of the popover and the window: the medal, the free space
// gained and how long it took, the volume before and after, a row per cleaned group, what was
// left in place or is still there, a note when the scanned sizes and the real gain disagree, and
// Rescan and Done. The window shows the finished plate on the right.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/logic/dispatcher.h"
#include "app/logic/state.h"
#include "app/platform/view.h"
#include "app/ui/kit/theme.h"

namespace druvo::ui::done_view {

// The page for the state: layout::width() wide; in the window (layout::window() set) the
// window's content size.
platform::View* build(const app::AppState& state, const Theme& theme, app::MenuHandler& handler);

// The result column for a page of height `height`, across layout::width().
void draw_column(platform::View* view, const std::optional<app::DoneSummary>& summary,
                 const std::optional<app::CleanProgress>& finished, const Theme& theme, double height);

// One row, 34 high, with its bottom at `y`: a badge with the count, the text and the value.
void draw_row(platform::View* view, double y, std::uint64_t count, const std::string& text, const std::string& value,
              bool highlighted, const Theme& theme);

// The size note under the last row (its bottom at `y`) when the figures disagree.
void size_note(platform::View* view, double y, const app::DoneSummary& summary, const Theme& theme);

}  // namespace druvo::ui::done_view
