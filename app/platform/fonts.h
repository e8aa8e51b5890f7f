// System fonts at point sizes, text as the views set it (font, colour, letter spacing,
// underline), and text measuring. A point is one device-independent pixel, as in the views'
// frames; Qt's own point sizes are converted from it.
#pragma once

#include <QFont>
#include <string>
#include <string_view>

#include "app/platform/geometry.h"

namespace druvo::platform {

// The system's regular and bold faces, and its monospaced face at medium weight (the weight
// 0.23 of the design maps to 500; the font database picks the nearest face it has).
enum class FontKind { Regular, Bold, Mono };

// The system font of that kind at `size` points.
QFont system_font(FontKind kind, double size);

// Text with the attributes a label or button title shows.
struct AttributedText {
  std::string text;
  FontKind font = FontKind::Regular;
  double size = 13;
  Rgb colour;
  double kern = 0;  // extra space after each character, in points
  bool underline = false;

  QFont qfont() const;
};

// The width in points the text needs in that font, without padding.
double text_advance(std::string_view text, const QFont& font);

// The height in points the text needs when it wraps at words to `width` (padding included).
double wrapped_text_height(const AttributedText& text, double width);

// Horizontal padding a label keeps on each side of its text, as the system's text fields do.
inline constexpr double LABEL_PADDING = 2;

}  // namespace druvo::platform
