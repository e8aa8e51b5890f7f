// Colours of the status item on a StatusNotifierItem panel. Such a panel shows the item's
// pixels as they are and never tells the application its own colour, so the glyph and the total
// are drawn for the panel's likely tone (light or dark) and kept apart from it by a contrast
// ratio, with a thin halo of the opposite tone that keeps them visible on a panel of the other
// tone as well. An XEmbed tray keeps its own colours (tray.cc).
#pragma once

#include <optional>

#include "app/platform/geometry.h"

namespace druvo::platform {

// The smallest contrast between the item's marks and the panel (the ratio asked of graphics
// and large text).
inline constexpr double ITEM_CONTRAST = 3.0;

// The desktop's colour-scheme preference as the settings portal reports it
// (org.freedesktop.appearance color-scheme): 0 none, 1 prefers dark, 2 prefers light.
enum class SchemePreference { None = 0, Dark = 1, Light = 2 };

// Whether the panel is taken as dark: a forced appearance (DRUVO_APPEARANCE) first, then the
// desktop's preference; with neither, dark, as the panels of GNOME Shell and Xfce are by
// default (KDE reports its scheme through the portal).
bool panel_is_dark(std::optional<bool> forced, SchemePreference preference);

// A representative panel background of each tone, the reference for contrast.
Rgb panel_background(bool dark);

// The WCAG contrast ratio of two opaque colours: 1 (same luminance) to 21 (black on white).
double contrast_ratio(Rgb a, Rgb b);

// `colour` moved toward black or white (whichever the background lets go further), by the
// smallest step that gives at least `ratio` against `background`; unchanged when it already does.
Rgb with_contrast(Rgb colour, Rgb background, double ratio = ITEM_CONTRAST);

// The marks of the item on a panel of that tone: the untinted glyph and text (template colour),
// a tint made legible, and the halo around everything.
struct ItemColours {
  Rgb marks;
  Rgb halo;
};
ItemColours item_colours(bool panel_dark);
Rgb legible_tint(Rgb tint, bool panel_dark);

}  // namespace druvo::platform
