// The application's palette: 18 named colours in a light and a dark variant, chosen from
// DRUVO_APPEARANCE or the system appearance. Every view takes its colours from the `Theme` of
// the build under way.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "app/platform/geometry.h"

namespace druvo::ui {

using platform::Rgb;

struct Theme {
  Rgb text;            // primary text
  Rgb text_secondary;  // secondary text, text buttons
  Rgb text_tertiary;   // captions, figures, subtitles
  Rgb faint;           // chevrons, remove marks, the used part of bars (never text)
  Rgb base;            // window background around the content
  Rgb surface;         // page background
  Rgb fill;            // bar tracks, hover highlights, plain buttons
  Rgb border;          // switch track when off
  Rgb separator;       // one-point rules
  Rgb control;         // check box border
  Rgb accent;          // the rust-orange accent, switch track when on
  Rgb accent_wash;     // highlighted badges
  Rgb blue;            // volume bars
  Rgb amber;           // highlighted counts
  Rgb green;           // all-clear verdict
  Rgb yellow;          // the clean button
  Rgb navy;            // text on yellow
  Rgb red;             // stop button text
  bool dark = false;

  static Theme light();
  static Theme dark_theme();
  // The palette for the current build: DRUVO_APPEARANCE "dark" or "light" (any letter case)
  // decides; otherwise the application's appearance does.
  static Theme for_app();

  // The 18 colours in table order (text first, red last).
  std::array<Rgb, 18> colours() const;
};

// Colours that do not follow the theme.
namespace fixed {
inline constexpr Rgb STRIPE_BLUE = Rgb::bytes(47, 79, 162);
inline constexpr Rgb STRIPE_YELLOW = Rgb::bytes(245, 197, 24);
inline constexpr Rgb STRIPE_RED = Rgb::bytes(210, 58, 46);
inline constexpr Rgb KNOB_WHITE{1, 1, 1, 1};
}  // namespace fixed

namespace theme {

// What DRUVO_APPEARANCE asks for.
enum class EnvAppearance {
  Unset,  // not set, or not valid UTF-8 text
  Dark,   // exactly "dark", any letter case
  Light,  // exactly "light", any letter case
  Other,  // any other text, the empty text included
};
EnvAppearance env_appearance();
// The same decision for a given value (nothing = unset).
EnvAppearance classify_appearance(std::optional<std::string_view> value);

// Forces the application's appearance dark or light.
void set_app_appearance(bool dark);

}  // namespace theme
}  // namespace druvo::ui
