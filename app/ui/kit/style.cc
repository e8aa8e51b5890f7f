/*
 * Builds styled text: attributed only picks the bold or regular font, then hands its string on to
 * tinted, which fills in the result.
 */
#include "app/ui/kit/style.h"

#include <utility>

namespace druvo::ui::style {

AttributedText attributed(std::string text, Rgb colour, bool bold, double size) {
  return tinted(std::move(text), bold ? FontKind::Bold : FontKind::Regular, size, colour);
}

AttributedText tinted(std::string text, FontKind font, double size, Rgb colour) {
  AttributedText t;
  t.text = std::move(text);
  t.font = font;
  t.size = size;
  t.colour = colour;
  return t;
}

}  // namespace druvo::ui::style
