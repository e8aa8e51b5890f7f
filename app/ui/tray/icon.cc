#include "app/ui/tray/icon.h"

#include <algorithm>

namespace druvo::ui::icon {
namespace {

// Pixels per point: the tray scales the glyph to its own size, so it is drawn finely once.
constexpr double SCALE = 8;
// Design units (a 14.8 × 22 grid) to points.
constexpr double U = 16.0 / 22.0;

platform::Point p(double x, double y) { return {x * U, y * U}; }

}  // namespace

int tint_level(std::uint64_t total, bool colour) {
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

void draw_glyph(platform::Canvas& c, platform::Rgb stroke, double weight) {
  using platform::LineCap;
  using platform::LineJoin;
  platform::Path nozzle;
  nozzle.move_to(p(12.1, 18.8));
  nozzle.line_to(p(2.4, 18.8));
  nozzle.line_to(p(2.4, 15.0));
  c.stroke(nozzle, stroke, 1.8 * U * weight, LineCap::Round, LineJoin::Round);

  platform::Path body;
  body.add_rounded_rect({5.3 * U, 2.3 * U, 7.6 * U, 13.6 * U}, 1.4 * U, 1.4 * U);
  c.stroke(body, stroke, 1.8 * U * weight);

  for (double y : {10.7, 6.7}) {
    platform::Path band;
    band.move_to(p(5.3, y));
    band.line_to(p(12.9, y));
    c.stroke(band, stroke, 1.3 * U * weight, LineCap::Round);
  }
}

platform::Image rusty_icon(std::uint64_t total, bool colour) {
  std::optional<platform::Rgb> tint = level_colour(tint_level(total, colour));
  platform::Rgb stroke = tint.value_or(platform::Rgb{0, 0, 0, 1});
  platform::Image image =
      platform::draw_image(WIDTH, HEIGHT, SCALE, [&](platform::Canvas& c) { draw_glyph(c, stroke); });
  image.is_template = !tint.has_value();
  return image;
}

void draw_app_icon(QPainter& painter, double size) {
  double k = size / APP_ICON_SIZE;
  painter.save();
  painter.scale(k, k);
  {
    // A rounded tile in the middle tint, inset a little as launcher icons are.
    platform::Canvas tile(painter, APP_ICON_SIZE);
    platform::Path square;
    square.add_rounded_rect({2, 2, APP_ICON_SIZE - 4, APP_ICON_SIZE - 4}, 9, 9);
    tile.fill(square, *level_colour(2));
  }
  // The glyph in white, 28 points tall, centred on the tile. Below 32 pixels its strokes grow
  // heavier (up to twice at 16), or they would shrink under a pixel and blur into the tile.
  double weight = std::clamp(32 / size, 1.0, 2.0);
  double g = 28 / HEIGHT;
  painter.translate((APP_ICON_SIZE - WIDTH * g) / 2, (APP_ICON_SIZE - HEIGHT * g) / 2);
  painter.scale(g, g);
  {
    platform::Canvas glyph(painter, HEIGHT);
    draw_glyph(glyph, platform::Rgb{1, 1, 1, 1}, weight);
  }
  painter.restore();
}

}  // namespace druvo::ui::icon
