/*
 * Judges colours by relative luminance and shifts them until they stand out from a light or dark
 * panel. Channels are linearised and weighted into a luminance, two luminances give a ratio, and
 * tints are blended stepwise against it. No state is kept between calls.
 */
#include "app/platform/tray_colours.h"

#include <cmath>

namespace druvo::platform {
namespace {

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(Rgb c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a};
}

}  // namespace

bool panel_is_dark(std::optional<bool> forced, SchemePreference preference) {
  if (forced) return *forced;
  if (preference == SchemePreference::Light) return false;
  return true;
}

Rgb panel_background(bool dark) { return dark ? Rgb::bytes(40, 42, 46) : Rgb::bytes(236, 236, 236); }

double contrast_ratio(Rgb a, Rgb b) {
  double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so argument order does not matter and the result is at least
  // 1.
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

Rgb with_contrast(Rgb colour, Rgb background, double ratio) {
  if (contrast_ratio(colour, background) >= ratio) return colour;
  // Alpha is carried over but ignored by the contrast, so translucent colours are judged as
  // opaque.
  const Rgb black{0, 0, 0, colour.a}, white{1, 1, 1, colour.a};
  Rgb target = contrast_ratio(white, background) > contrast_ratio(black, background) ? white : black;
  // Grey 200 on white starts near 1.67; for ratio 3, step 5 gives about 2.96 and step 6 (grey 140)
  // passes.
  for (int step = 1; step <= 20; ++step) {
    Rgb c = mix(colour, target, step / 20.0);
    if (contrast_ratio(c, background) >= ratio) return c;
  }
  return target;
}

ItemColours item_colours(bool panel_dark) {
  Rgb light = Rgb::bytes(236, 238, 241), dark = Rgb::bytes(21, 24, 29);
  return panel_dark ? ItemColours{light, dark.with_alpha(0.7)} : ItemColours{dark, light.with_alpha(0.7)};
}

Rgb legible_tint(Rgb tint, bool panel_dark) { return with_contrast(tint, panel_background(panel_dark)); }

}  // namespace druvo::platform
