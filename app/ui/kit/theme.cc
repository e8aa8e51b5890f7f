/*
 * Holds the light and dark palettes and chooses between them. for_app reads DRUVO_APPEARANCE
 * through env_appearance, which leaves the wording to classify_appearance, and asks the platform
 * only when the variable names neither palette. Nothing is cached here, so a changed variable or a
 * forced appearance counts from the next for_app call, while Theme values already handed out keep
 * their colours.
 */
#include "app/ui/kit/theme.h"

#include <cstdlib>

#include "app/platform/appearance.h"
#include "core/text.h"

namespace druvo::ui {
namespace {

constexpr Rgb c(int r, int g, int b) { return Rgb::bytes(r, g, b); }

// Folds only A to Z, so the answer does not depend on the locale. Comparing the lengths first also
// keeps b[i] in range.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

Theme Theme::light() {
  Theme t;
  t.text = c(21, 24, 29);
  t.text_secondary = c(74, 80, 90);
  t.text_tertiary = c(98, 105, 116);
  t.faint = c(177, 183, 192);
  t.base = c(230, 233, 237);
  t.surface = c(248, 249, 250);
  t.fill = c(236, 238, 241);
  t.border = c(221, 225, 230);
  t.separator = c(221, 225, 229);
  t.control = c(198, 203, 210);
  t.accent = c(196, 86, 28);
  t.accent_wash = c(246, 228, 216);
  t.blue = c(47, 79, 162);
  t.amber = c(143, 100, 0);
  t.green = c(46, 125, 79);
  t.yellow = c(245, 197, 24);
  t.navy = c(20, 36, 74);
  t.red = c(194, 52, 42);
  t.dark = false;
  return t;
}

Theme Theme::dark_theme() {
  Theme t;
  t.text = c(236, 238, 241);
  t.text_secondary = c(169, 175, 184);
  t.text_tertiary = c(135, 142, 152);
  t.faint = c(78, 84, 93);
  t.base = c(17, 19, 22);
  t.surface = c(26, 29, 33);
  t.fill = c(35, 39, 44);
  t.border = c(47, 52, 59);
  t.separator = c(42, 46, 52);
  t.control = c(59, 65, 73);
  t.accent = c(226, 112, 47);
  t.accent_wash = c(59, 39, 27);
  t.blue = c(111, 146, 230);
  t.amber = c(224, 179, 65);
  t.green = c(98, 192, 138);
  t.yellow = c(245, 197, 24);
  t.navy = c(20, 36, 74);
  t.red = c(234, 90, 78);
  t.dark = true;
  return t;
}

Theme Theme::for_app() {
  switch (theme::env_appearance()) {
    case theme::EnvAppearance::Dark: return dark_theme();
    case theme::EnvAppearance::Light: return light();
    // Unset and Other both leave the switch, so a value such as "darkness" acts as if the variable
    // were missing.
    default: break;
  }
  return platform::appearance_is_dark() ? dark_theme() : light();
}

// The order is a contract: the tests index this array by position, with accent at 10. A new colour
// needs a place here and a larger array size.
std::array<Rgb, 18> Theme::colours() const {
  return {text,   text_secondary, text_tertiary, faint,  base,  surface, fill,   border, separator,
          control, accent,        accent_wash,   blue,   amber, green,   yellow, navy,   red};
}

namespace theme {

EnvAppearance classify_appearance(std::optional<std::string_view> value) {
  if (!value || !is_valid_utf8(*value)) return EnvAppearance::Unset;
  if (equals_ascii_nocase(*value, "dark")) return EnvAppearance::Dark;
  if (equals_ascii_nocase(*value, "light")) return EnvAppearance::Light;
  return EnvAppearance::Other;
}

EnvAppearance env_appearance() {
  const char* value = std::getenv("DRUVO_APPEARANCE");
  // A string_view must not be built from a null pointer, so a missing variable is answered here.
  if (value == nullptr) return EnvAppearance::Unset;
  return classify_appearance(std::string_view(value));
}

void set_app_appearance(bool dark) { platform::force_appearance(dark); }

}  // namespace theme
}  // namespace druvo::ui
