/*
 * Turns byte counts into percentage text and paints a steel plate and the baked tiles that sit in
 * its wells. For text, share_line turns away an unknown volume, percent picks the number of
 * decimals and fixed_percent does the exact arithmetic. Both painters fill a rounded shape, clip
 * to it for the texture, then drop the clip before stroking the edges, and they save and restore
 * the painter around all of it. As y grows upward, QRectF's bottom() is the upper edge on screen
 * and top() the lower one.
 */
#include "app/ui/map/crust.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "app/ui/map/metal.h"

namespace druvo::ui::crust {
namespace {

using u128 = unsigned __int128;

// part / whole × 100, rounded to `decimals` places, half to even, as text.
std::string fixed_percent(std::uint64_t part, std::uint64_t whole, int decimals) {
  // 128 bits are needed because a 64-bit byte count times up to 10,000 can overflow 64 bits.
  u128 scale = 100;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  u128 n = u128(part) * scale;
  u128 q = n / whole, r = n % whole;
  u128 twice = r * 2;
  // An exact half goes to the even neighbour: with no decimals, 1 of 8 (12.5) gives 12 and 3 of 8
  // (37.5) gives 38.
  if (twice > whole || (twice == whole && (q & 1))) ++q;
  u128 unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  std::string text = std::to_string(std::uint64_t(q / unit));
  if (decimals > 0) {
    // The fraction loses its leading zeros as a number and gets them back here: 1 of 2,000 at two
    // decimals gives q = 5, hence "0" and "05", or 0.05%.
    std::string frac = std::to_string(std::uint64_t(q % unit));
    text += "." + std::string(std::size_t(decimals) - frac.size(), '0') + frac;
  }
  return text + "%";
}

QColor qc(Rgb c, double alpha) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(alpha)); }

// A t of 0 gives a and 1 gives b; the result is opaque whatever the alphas of the inputs.
Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// Weights the channels by how bright they look, so a tile turned grey keeps roughly its lightness.
Rgb grey_of(Rgb c) {
  double l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
  return {l, l, l, 1};
}

}  // namespace

std::string percent(std::uint64_t part, std::uint64_t whole) {
  // A part larger than the whole reads as 100%.
  part = std::min(part, whole);
  // Compare part / whole with the thresholds exactly: 10 %, 1 %, 0.01 %.
  u128 p = u128(part);
  // The exact share picks the branch before any rounding, so 996 of 10,000 falls below 10 % and
  // prints as 10.0%, not 10%. A part of zero falls through to the last line.
  if (p * 10 >= whole) return fixed_percent(part, whole, 0);
  if (p * 100 >= whole) return fixed_percent(part, whole, 1);
  if (p * 10000 >= whole) return fixed_percent(part, whole, 2);
  return "under 0.01%";
}

std::string share_line(std::uint64_t crust_bytes, std::optional<std::pair<std::uint64_t, std::uint64_t>> volume) {
  // A volume size of zero must stop here, because percent divides by it.
  if (!volume || volume->second == 0) return "volume size unknown";
  return percent(crust_bytes, volume->second) + " of the volume is crust";
}

void paint_tile(Canvas& canvas, Rect r, Rgb colour, tile::State state, bool dark) {
  if (r.width <= 0 || r.height <= 0) return;
  QPainter& p = canvas.painter();
  p.save();
  // The gap is 1 point at most and a quarter of the side on tiny tiles, so the box keeps a
  // positive size: a tile 2 points wide still gets a box 1 point wide.
  double inset = std::min({1.0, r.width / 4, r.height / 4});
  QRectF box(r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset);
  double radius = std::min({3.5, box.width() / 3, box.height() / 3});

  Rgb base = colour;
  // Left and Removed have no mark in the switch below; this shift of 65 % toward grey is what sets
  // them apart.
  if (state == tile::State::Left || state == tile::State::Removed) base = mix(colour, grey_of(colour), 0.65);
  if (dark) base = mix(base, Rgb{0, 0, 0, 1}, 0.08);

  QPainterPath shape;
  shape.addRoundedRect(box, radius, radius);
  // Baked from above: lighter at the top edge, darker toward the bottom (y grows upward).
  QLinearGradient body(box.left(), box.bottom(), box.left(), box.top());
  body.setColorAt(0, qc(mix(base, Rgb{1, 1, 1, 1}, 0.16), 1));
  body.setColorAt(0.55, qc(base, 1));
  body.setColorAt(1, qc(mix(base, Rgb{0, 0, 0, 1}, 0.22), 1));
  p.fillPath(shape, body);

  // Grains and cracks may start near the edge and run past it; the clip keeps them inside the
  // rounded corners.
  p.setClipPath(shape);
  // Speckle: burnt and glazed grains, denser on big tiles but capped.
  int seed_x = int(r.x * 7), seed_y = int(r.y * 13);
  // One grain for every 18 square points: a 60 × 30 box gets 100, and the cap of 500 is reached at
  // 9,000 square points.
  int grains = std::min(int(box.width() * box.height() / 18), 500);
  p.setPen(Qt::NoPen);
  // The noise inputs are the grain's index, the tile's origin and a different last number for each
  // property, so a repaint at the same place passes the same inputs.
  for (int i = 0; i < grains; ++i) {
    double gx = box.left() + box.width() * metal::noise(i, seed_x, 41);
    double gy = box.top() + box.height() * metal::noise(i, seed_y, 43);
    double n = metal::noise(i, seed_x ^ seed_y, 47);
    double size = 0.6 + 1.3 * metal::noise(i, seed_y, 53);
    p.setBrush(n > 0.55 ? QColor::fromRgbF(0, 0, 0, float(0.10 + 0.12 * n)) : QColor::fromRgbF(1, 1, 1, float(0.10 + 0.1 * n)));
    p.drawEllipse(QPointF(gx, gy), size / 2, size / 2);
  }
  // A few hairline cracks across bigger tiles.
  if (box.width() > 24 && box.height() > 18) {
    // One crack plus one for each full 2,500 square points: a 100 × 50 box gets 3, and from 10,000
    // square points on it stays at 5.
    int cracks = std::min(1 + int(box.width() * box.height() / 2500), 5);
    QPen crack(QColor::fromRgbF(0, 0, 0, 0.22f));
    crack.setWidthF(0.8);
    crack.setCapStyle(Qt::RoundCap);
    p.setPen(crack);
    p.setBrush(Qt::NoBrush);
    for (int c = 0; c < cracks; ++c) {
      QPainterPath path;
      QPointF at(box.left() + box.width() * metal::noise(c, seed_x, 59), box.top() + box.height() * metal::noise(c, seed_y, 61));
      path.moveTo(at);
      for (int s = 0; s < 4; ++s) {
        // The steps depend on c and s alone, so crack number c bends the same way on every tile;
        // only its starting point follows the tile's position.
        at += QPointF((metal::noise(c, s, 67) - 0.5) * 14, (metal::noise(c, s, 71) - 0.5) * 10);
        path.lineTo(at);
      }
      p.drawPath(path);
    }
  }
  // The outline below is centred on the shape's edge, so with the clip still on its outer half
  // would be cut away.
  p.setClipping(false);

  // Edges: a glazed rim on top, a shadowed lip below.
  QPen rim(QColor::fromRgbF(1, 1, 1, dark ? 0.22f : 0.35f));
  rim.setWidthF(1);
  p.setPen(rim);
  p.drawLine(QPointF(box.left() + radius, box.bottom() - 0.5), QPointF(box.right() - radius, box.bottom() - 0.5));
  QPen lip(QColor::fromRgbF(0, 0, 0, 0.28f));
  lip.setWidthF(1);
  p.setPen(lip);
  p.drawLine(QPointF(box.left() + radius, box.top() + 0.5), QPointF(box.right() - radius, box.top() + 0.5));
  QPen outline(qc(mix(base, Rgb{0, 0, 0, 1}, 0.4), 0.55));
  outline.setWidthF(0.8);
  p.setPen(outline);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, radius, radius);

  // State marks.
  switch (state) {
    case tile::State::Removing: {
      QPen ring(QColor::fromRgbF(1, 1, 1, 0.85f));
      ring.setWidthF(1.6);
      ring.setStyle(Qt::DashLine);
      p.setPen(ring);
      // Drawn 1.5 points further in, so that the dashes do not cover the outline.
      p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), radius, radius);
      break;
    }
    case tile::State::Partial: {
      p.setClipPath(shape);
      QPen hatch(QColor::fromRgbF(0.76f, 0.2f, 0.16f, 0.55f));
      hatch.setWidthF(1.2);
      p.setPen(hatch);
      // Each line climbs the full height while moving as far to the right, so the first must start
      // one height left of the box to reach its upper left corner. A 40 × 20 box gets 10 lines,
      // with d from -20 to 34.
      for (double d = -box.height(); d < box.width(); d += 6) {
        p.drawLine(QPointF(box.left() + d, box.top()), QPointF(box.left() + d + box.height(), box.bottom()));
      }
      p.setClipping(false);
      break;
    }
    case tile::State::Failed: {
      // Half the cross's extent: 5.6 points once both sides reach 16, and 3.5 for a box 10 points
      // high.
      double s = std::min({box.width(), box.height(), 16.0}) * 0.35;
      QPointF c = box.center();
      QPen cross(QColor::fromRgbF(0.76f, 0.2f, 0.16f, 0.9f));
      cross.setWidthF(2);
      cross.setCapStyle(Qt::RoundCap);
      p.setPen(cross);
      p.drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
      p.drawLine(c + QPointF(-s, s), c + QPointF(s, -s));
      break;
    }
    default: break;
  }
  p.restore();
}

void paint_steel(Canvas& canvas, Rect bounds, const std::vector<Rect>& wells, bool dark) {
  if (bounds.width <= 0 || bounds.height <= 0) return;
  QPainter& p = canvas.painter();
  p.save();
  // The half-point inset keeps the one-point edge stroke, centred on this box, within bounds.
  QRectF box(bounds.x + 0.5, bounds.y + 0.5, bounds.width - 1, bounds.height - 1);
  double radius = std::min({8.0, box.width() / 4, box.height() / 4});
  QPainterPath plate;
  plate.addRoundedRect(box, radius, radius);

  // Runs from the upper left corner to the lower right, light to dark, in line with the shading of
  // the wells below.
  QLinearGradient body(box.left(), box.bottom(), box.right(), box.top());
  if (dark) {
    body.setColorAt(0, QColor(74, 80, 89));
    body.setColorAt(0.5, QColor(56, 61, 69));
    body.setColorAt(1, QColor(44, 48, 55));
  } else {
    body.setColorAt(0, QColor(214, 218, 224));
    body.setColorAt(0.5, QColor(190, 195, 203));
    body.setColorAt(1, QColor(168, 174, 183));
  }
  p.fillPath(plate, body);
  p.setClipPath(plate);
  // Both textures receive the full rectangle, so they rely on the clip to stay off the plate's
  // rounded corners.
  metal::rings(canvas, bounds, dark);
  metal::brushed(canvas, bounds, dark);
  // A soft sheen across the middle, as light catches a curved sheet.
  QLinearGradient sheen(box.left(), box.top(), box.right(), box.bottom());
  sheen.setColorAt(0.35, QColor::fromRgbF(1, 1, 1, 0));
  sheen.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, dark ? 0.05f : 0.14f));
  sheen.setColorAt(0.65, QColor::fromRgbF(1, 1, 1, 0));
  p.fillPath(plate, sheen);

  // Wells: where each tile sits, the steel is pressed in a little.
  for (const Rect& w : wells) {
    // Below 1 point the inset on the next line would give the well a negative size.
    if (w.width < 1 || w.height < 1) continue;
    QRectF well(w.x + 0.5, w.y + 0.5, w.width - 1, w.height - 1);
    double wr = std::min({3.5, well.width() / 3, well.height() / 3});
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, dark ? 0.18f : 0.08f));
    p.drawRoundedRect(well, wr, wr);
    QPen shade(QColor::fromRgbF(0, 0, 0, dark ? 0.35f : 0.22f));
    shade.setWidthF(1);
    p.setPen(shade);
    // Dark lines on the upper and left sides and light ones on the lower and right make the well
    // look sunken, as lit from the upper left; swapping them would make it look raised.
    p.drawLine(QPointF(well.left() + wr, well.bottom()), QPointF(well.right() - wr, well.bottom()));
    p.drawLine(QPointF(well.left(), well.top() + wr), QPointF(well.left(), well.bottom() - wr));
    QPen shine(QColor::fromRgbF(1, 1, 1, dark ? 0.10f : 0.45f));
    shine.setWidthF(1);
    p.setPen(shine);
    p.drawLine(QPointF(well.left() + wr, well.top()), QPointF(well.right() - wr, well.top()));
    p.drawLine(QPointF(well.right(), well.top() + wr), QPointF(well.right(), well.bottom() - wr));
  }
  p.setClipping(false);

  // Bevelled edge and four screws.
  QPen edge(dark ? QColor(24, 26, 30) : QColor(132, 139, 150));
  edge.setWidthF(1);
  p.setPen(edge);
  p.setBrush(Qt::NoBrush);
  p.drawPath(plate);
  QPen inner(QColor::fromRgbF(1, 1, 1, dark ? 0.08f : 0.5f));
  inner.setWidthF(1);
  p.setPen(inner);
  // One point further in with a radius one smaller, so the inner line runs parallel to the edge
  // around the corners.
  p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  // The screws have a fixed size and place, so a plate of 40 points or less on either side goes
  // without them.
  if (box.width() > 40 && box.height() > 40) {
    const double s = 3.6;
    for (QPointF c : {QPointF(box.left() + 5.5, box.top() + 5.5), QPointF(box.right() - 5.5, box.top() + 5.5),
                      QPointF(box.left() + 5.5, box.bottom() - 5.5), QPointF(box.right() - 5.5, box.bottom() - 5.5)}) {
      // The highlight sits off centre toward the upper left. The gradient's radius of 3.6 exceeds
      // the 2.2 of the drawn head, so its darkest colour is not quite reached even at the far rim.
      QRadialGradient head(c + QPointF(-0.8, 0.8), s);
      head.setColorAt(0, dark ? QColor(120, 126, 136) : QColor(246, 247, 249));
      head.setColorAt(1, dark ? QColor(46, 50, 57) : QColor(150, 156, 166));
      p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.35f), 0.6));
      p.setBrush(head);
      p.drawEllipse(c, s / 2 + 0.4, s / 2 + 0.4);
      QPen slot(QColor::fromRgbF(0, 0, 0, 0.45f));
      slot.setWidthF(0.7);
      p.setPen(slot);
      p.drawLine(c + QPointF(-1.3, -1.3), c + QPointF(1.3, 1.3));
    }
  }
  p.restore();
}

}  // namespace druvo::ui::crust
