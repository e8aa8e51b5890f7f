// The drawing primitives every view is built from: labels, fills, sheets, symbols, text
// measuring, the brand stripe and hover tracking. Frames are in points, y up from the bottom of
// the parent.
#pragma once

#include <string>
#include <string_view>

#include "app/platform/symbol.h"
#include "app/platform/view.h"
#include "app/ui/kit/theme.h"

namespace druvo::ui::widgets {

using platform::FillBox;
using platform::ImageView;
using platform::Label;
using platform::Rect;
using platform::View;

// A label showing `text` at `frame`: monospaced (medium weight) when `monospaced`, else bold
// when `bold`, else regular, at `size` points, in `colour` (alpha 1). With `letter_spaced` the
// characters are set `letter_spacing` points apart; with `wraps` the text wraps at words to the
// frame's width, otherwise it is one line. Added to `parent`.
Label* make_label(platform::View* parent, const std::string& text, bool bold, Rgb colour, bool monospaced,
                  bool wraps, bool letter_spaced, Rect frame, double size, double letter_spacing);

// A box filled with `colour` at `alpha`, at least 0.5 points wide and high, rounded when
// `corner_radius` is above 0; no border. Added to `parent`.
FillBox* add_fill(platform::View* parent, Rgb colour, Rect frame, double alpha, double corner_radius);

// A new view of width × height with a `surface` fill over all of it.
View* sheet_view(const Theme& theme, double width, double height);

// The symbol `name` tinted `colour` in a size × size image view at (x, y); nothing is added (and
// nullptr returned) when the symbol is unknown.
ImageView* symbol_view(platform::View* parent, std::string_view name, Rgb colour, double x, double y, double size);

// The width a one-line label needs for `text` in the monospaced or regular font at `size`.
double fitted_width(const std::string& text, bool monospaced, double size);

// The brand stripe along the top of `view`: three 3-point bands, blue over 62 % of the width,
// yellow over 26 %, red over the last 12 %.
void label_stripe(View* view);

// Replaces the view's hover tracking: enter and leave, and with `moves` every move.
void retrack(View* view, bool moves);

}  // namespace druvo::ui::widgets
