// The clean page's list of targets (window only): one line per item with its state glyph, name
// and scanned size. Lines are repainted alone when their item's state changes.
#pragma once

#include <vector>

#include "app/logic/state.h"
#include "app/platform/view.h"
#include "app/ui/kit/theme.h"

namespace druvo::ui::clean_list {

// One line's views.
struct Line {
  platform::ItemPtr<platform::Label> glyph;
  platform::ItemPtr<platform::Label> name;
  app::ItemState painted = app::ItemState::Waiting;
};

// The glyph of a state: "·" queued, "○" being removed, "✓" removed, "◐" partly removed, "✕" could
// not be removed, "–" left in place.
const char* glyph(app::ItemState state);
// The glyph's colour and the name's colour for a state.
Rgb glyph_colour(app::ItemState state, const Theme& theme);
Rgb name_colour(app::ItemState state, const Theme& theme);

// The list in a scroll view from y `bottom` to `top` across layout::width().
std::vector<Line> build(platform::View* page, const app::CleanProgress& progress, const Theme& theme, double bottom,
                        double top);

// Paints a line for its item's state.
void paint(Line& line, app::ItemState state, const Theme& theme);

}  // namespace druvo::ui::clean_list
