// The tray glyph: a watering can drawn from strokes, tinted warmer as reclaimable space piles up.
#pragma once

#include <cstdint>
#include <optional>

#include "app/platform/drawing.h"

namespace druvo::ui::icon {

inline constexpr std::uint64_t GIB = 1ull << 30;
inline constexpr std::uint64_t LEVEL_1_BYTES = 5 * GIB;
inline constexpr std::uint64_t LEVEL_2_BYTES = 20 * GIB;
inline constexpr std::uint64_t LEVEL_3_BYTES = 50 * GIB;

// The glyph's size in points.
inline constexpr double WIDTH = 14.8 * 16 / 22;
inline constexpr double HEIGHT = 16;

// 0 (untinted) to 3, from the total and whether colour is wanted at all.
int tint_level(std::uint64_t total, bool colour);
// The colour of tint levels 1 to 3; nothing for level 0 (the system's own colour).
std::optional<platform::Rgb> level_colour(int level);

// The glyph for `total` bytes: stroked in the level colour when `colour` is on and the total
// reaches 5 GiB, else black as a template image that takes the tray's colour.
platform::Image rusty_icon(std::uint64_t total, bool colour);

// The glyph's strokes in `stroke`, on a canvas of the glyph's size; `weight` scales the stroke
// widths.
void draw_glyph(platform::Canvas& canvas, platform::Rgb stroke, double weight = 1);

// The application's icon, for launchers and the desktop entry: the glyph in white on a rounded
// tile of the middle tint. Designed on a square of APP_ICON_SIZE points; drawn with its top-left
// at the painter's origin, `size` units square (pixels for an image, user units for an SVG).
// Small sizes get heavier strokes.
inline constexpr double APP_ICON_SIZE = 48;
void draw_app_icon(QPainter& painter, double size);

}  // namespace druvo::ui::icon
