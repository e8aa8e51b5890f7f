/*
 * Draws the tray glyph and picks its colour from a byte total. The total becomes a level from 0 to
 * 3, the level a colour or none, and rusty_icon strokes the shape in that colour, or in black when
 * there is none.
 */
#include "app/ui/icon.h"

namespace druvo::ui::icon {
namespace {

// Pixels per point: the tray scales the glyph to its own size, so it is drawn finely once.
constexpr double SCALE = 8;
// Design units (a 14.8 × 22 grid) to points.
constexpr double U = 16.0 / 22.0;

platform::Point p(double x, double y) { return {x * U, y * U}; }

}  // namespace

int tint_level(std::uint64_t total, bool colour) {
  // A limit belongs to the level above it: a total of exactly LEVEL_1_BYTES already gives 1. The
  // tests rely on the limits rising.
  if (!colour || total < LEVEL_1_BYTES) return 0;
  if (total < LEVEL_2_BYTES) return 1;
  if (total < LEVEL_3_BYTES) return 2;
  return 3;
}

std::optional<platform::Rgb> level_colour(int level) {
  switch (level) {
    case 1: return platform::Rgb{0.95, 0.70, 0.40, 1};
    case 2: return platform::Rgb{0.90, 0.50, 0.25, 1};
    case 3: return platform::Rgb{0.80, 0.35, 0.15, 1};
    default: return std::nullopt;
  }
}

platform::Image rusty_icon(std::uint64_t total, bool colour) {
  using platform::LineCap;
  using platform::LineJoin;
  std::optional<platform::Rgb> tint = level_colour(tint_level(total, colour));
  platform::Rgb stroke = tint.value_or(platform::Rgb{0, 0, 0, 1});
  platform::Image image = platform::draw_image(WIDTH, HEIGHT, SCALE, [&](platform::Canvas& c) {
    platform::Path nozzle;
    nozzle.move_to(p(12.1, 18.8));
    nozzle.line_to(p(2.4, 18.8));
    nozzle.line_to(p(2.4, 15.0));
    c.stroke(nozzle, stroke, 1.8 * U, LineCap::Round, LineJoin::Round);

    platform::Path body;
    body.add_rounded_rect({5.3 * U, 2.3 * U, 7.6 * U, 13.6 * U}, 1.4 * U, 1.4 * U);
    c.stroke(body, stroke, 1.8 * U);

    // The bands cross the body from side to side, 5.3 to 5.3 + 7.6 = 12.9.
    for (double y : {10.7, 6.7}) {
      platform::Path band;
      band.move_to(p(5.3, y));
      band.line_to(p(12.9, y));
      c.stroke(band, stroke, 1.3 * U, LineCap::Round);
    }
  });
  // Only the black drawing is marked as a template; a tinted one has to keep its colours.
  image.is_template = !tint.has_value();
  return image;
}

}  // namespace druvo::ui::icon
