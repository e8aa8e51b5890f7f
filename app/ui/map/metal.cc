/*
 * Draws a steel texture in two independent passes, straight grain lines and large circles, each
 * clipped to the given rectangle. Their irregularities come from noise, a stateless hash of the
 * line's number, a slot for the property and a salt, so a repaint repeats the picture. Each pass
 * restores the painter at its end, so its clip and pen do not leak into later drawing.
 */
#include "app/ui/map/metal.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace druvo::ui::metal {

double noise(int a, int b, int salt) {
  // Unsigned products wrap, where signed overflow would be undefined.
  std::uint32_t h = std::uint32_t(a) * 0x8da6b343u ^ std::uint32_t(b) * 0xd8163841u ^ std::uint32_t(salt) * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return double(h & 0xffffff) / double(0xffffff);
}

void brushed(Canvas& canvas, Rect r, bool dark) {
  if (r.width <= 0 || r.height <= 0) return;
  QPainter& p = canvas.painter();
  p.save();
  p.setClipRect(QRectF(r.x, r.y, r.width, r.height));
  // One grain line every 1.5 points; each runs part of the width at its own strength, so the
  // steel reads as brushed rather than ruled.
  int lines = int(r.height / 1.5) + 1;
  for (int i = 0; i < lines; ++i) {
    double y = r.y + i * 1.5 + 0.5 * noise(i, 0, 7);
    double n = noise(i, 1, 11);
    bool light = n > 0.5;
    double alpha = (dark ? 0.05 : 0.07) + 0.08 * noise(i, 2, 13);
    QColor c = light ? QColor::fromRgbF(1, 1, 1, float(alpha)) : QColor::fromRgbF(0, 0, 0, float(alpha * 0.8));
    // At a width of 200 a line starts between 20 before the left edge and 50 past it and runs 100
    // to 240, so the clip may trim either end.
    double start = r.x + r.width * 0.35 * noise(i, 3, 17) - 20;
    double length = r.width * (0.5 + 0.7 * noise(i, 4, 19));
    QPen pen(c);
    pen.setWidthF(0.6 + 0.5 * noise(i, 5, 23));
    p.setPen(pen);
    p.drawLine(QPointF(start, y), QPointF(start + length, y));
  }
  p.restore();
}

void rings(Canvas& canvas, Rect r, bool dark) {
  if (r.width <= 0 || r.height <= 0) return;
  QPainter& p = canvas.painter();
  p.save();
  p.setClipRect(QRectF(r.x, r.y, r.width, r.height));
  p.setBrush(Qt::NoBrush);
  QPointF centre(r.x - r.width * 0.18, r.max_y() + r.height * 0.25);
  // The farthest corner lies 1.18 widths and 1.25 heights from the centre, so this slightly larger
  // radius lets the rings cover the whole rectangle.
  double reach = std::hypot(r.width * 1.2, r.height * 1.3);
  int k = 0;
  // Gaps run from 5.5 to 8.5; the radius grows before k does, so ring k's own noise sets the gap
  // after it.
  for (double radius = 18; radius < reach; radius += 5.5 + 3 * noise(k, 0, 29), ++k) {
    double a = (dark ? 0.035 : 0.05) + 0.04 * noise(k, 1, 31);
    QPen pen(k % 2 ? QColor::fromRgbF(1, 1, 1, float(a * 1.4)) : QColor::fromRgbF(0, 0, 0, float(a)));
    pen.setWidthF(0.8);
    p.setPen(pen);
    p.drawEllipse(centre, radius, radius);
  }
  p.restore();
}

}  // namespace druvo::ui::metal
