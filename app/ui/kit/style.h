// Text with a font and a colour, as labels, button titles and the tray title show it.
#pragma once

#include <string>

#include "app/platform/fonts.h"

namespace druvo::ui::style {

using platform::AttributedText;
using platform::FontKind;
using platform::Rgb;

// The text in the regular (or bold) system font at `size` points, in `colour`.
AttributedText attributed(std::string text, Rgb colour, bool bold, double size);

// The text in the given font and colour.
AttributedText tinted(std::string text, FontKind font, double size, Rgb colour);

}  // namespace druvo::ui::style
