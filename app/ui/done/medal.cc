/*
 * Paints the medal with QPainter and animates it from a single timer slot shared by all medals, so
 * starting one sheen ends the one before. Each tick advances phase_, counts toward SHEEN_TICKS and
 * asks for a repaint; draw takes both the stripes' position and the sparkle's size from phase_.
 */
#include "app/ui/done/medal.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

#include "app/platform/appearance.h"

namespace druvo::ui::medal {
namespace {

// The slot is allocated once and never deleted, so no destructor touches the timer during program
// exit.
std::unique_ptr<platform::Timer>& SHEEN() {
  static auto* slot = new std::unique_ptr<platform::Timer>;
  return *slot;
}

}  // namespace

// Phase 0.5 puts the band of stripes across the middle of the disc, which gives the still medal
// its shine.
Medal::Medal(platform::View* parent, platform::Rect frame, bool dark, bool reduce_motion)
    : View(parent, frame), phase_(reduce_motion ? 0.5 : 0), dark_(dark), reduce_motion_(reduce_motion) {
  set_name("DRUVODoneMedal");
}

// One sweep takes 72 ticks, or 2 seconds. The 290 ticks are four sweeps and 2 more, so the last
// phase is about 0.03, with the stripes outside the disc.
void Medal::sheen_tick() {
  phase_ += 1.0 / 72;
  phase_ -= std::floor(phase_);
  ++ticks_;
  if (ticks_ >= SHEEN_TICKS) stop_sheen();
  update();
}

// Alternates four tips with four inner corners; at size 10 the corners lie 2.8 from the centre on
// both axes.
platform::Path star(double cx, double cy, double size) {
  platform::Path p;
  double waist = size * 0.28;
  p.move_to({cx, cy + size});
  p.line_to({cx + waist, cy + waist});
  p.line_to({cx + size, cy});
  p.line_to({cx + waist, cy - waist});
  p.line_to({cx, cy - size});
  p.line_to({cx - waist, cy - waist});
  p.line_to({cx - size, cy});
  p.line_to({cx - waist, cy + waist});
  p.close();
  return p;
}

void Medal::draw(platform::Canvas& canvas) {
  platform::Rect b = bounds();
  double side = std::min(b.width, b.height);
  double unit = side / 2;
  QPointF c(b.width / 2, b.height / 2);
  QPainter& p = canvas.painter();
  p.save();
  QPainterPath disc;
  disc.addEllipse(c, unit, unit);
  // Cuts the notches and the sheen's long rectangles to the round shape.
  p.setClipPath(disc);

  // Rim: a ring of gold lit from the upper left (y grows upward here).
  QConicalGradient rim(c, 135);
  // The first and last stops are equal so that the ring closes without a visible seam.
  rim.setColorAt(0, QColor(255, 236, 160));
  rim.setColorAt(0.25, QColor(214, 160, 40));
  rim.setColorAt(0.5, QColor(150, 98, 10));
  rim.setColorAt(0.75, QColor(214, 160, 40));
  rim.setColorAt(1, QColor(255, 236, 160));
  p.fillPath(disc, rim);
  // Knurled edge: fine notches around the rim.
  QPen notch(QColor::fromRgbF(0.45f, 0.3f, 0.02f, 0.45f));
  notch.setWidthF(0.7);
  p.setPen(notch);
  for (int i = 0; i < 60; ++i) {
    double a = 2 * std::numbers::pi * i / 60;
    p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * (unit - 0.8),
               c + QPointF(std::cos(a), std::sin(a)) * (unit - 3.2));
  }
  // Field: the face, sunk a little inside the rim.
  double face = unit * 0.8;
  QRadialGradient field(c + QPointF(-face * 0.35, face * 0.4), face * 1.5);
  field.setColorAt(0, QColor(255, 226, 120));
  field.setColorAt(0.55, QColor(236, 180, 48));
  field.setColorAt(1, QColor(178, 120, 16));
  p.setPen(QPen(QColor(140, 90, 8), 1));
  p.setBrush(field);
  p.drawEllipse(c, face, face);
  QPen lip(QColor::fromRgbF(1, 0.97f, 0.82f, 0.7f));
  lip.setWidthF(1);
  p.setPen(lip);
  p.setBrush(Qt::NoBrush);
  // Angles are in sixteenths of a degree: a half circle from -45 degrees, one point inside the
  // face's outline.
  p.drawArc(QRectF(c.x() - face + 1, c.y() - face + 1, 2 * face - 2, 2 * face - 2), -45 * 16, 180 * 16);

  // The check mark, struck into the face: a dark groove under a bright edge.
  QPainterPath tick;
  tick.moveTo(c + QPointF(-face * 0.45, face * 0.02));
  tick.lineTo(c + QPointF(-face * 0.12, -face * 0.32));
  tick.lineTo(c + QPointF(face * 0.48, face * 0.36));
  QPen groove(QColor(120, 76, 4), face * 0.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(groove);
  // The groove goes first, wider and shifted, so that its edge still shows beside the bright
  // stroke laid over it.
  p.drawPath(tick.translated(0.8, -0.8));
  QPen raised(QColor(255, 244, 200), face * 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(raised);
  p.drawPath(tick);

  // The sheen: 11 stripes of near-white across the disc, swept by the phase.
  p.setPen(Qt::NoPen);
  // Eleven stripes of side / 22 make a band half the disc wide, whose middle moves from -side to
  // +side as the phase goes from 0 to 1.
  double stripe = side / 22;
  double start = -side + 2 * side * phase_;
  p.save();
  p.translate(c);
  p.rotate(-30);
  for (int i = 0; i < 11; ++i) {
    // Opacity fades toward both edges of the band: stripe 0 is fully transparent, stripes 5 and 6
    // reach about 0.41.
    double a = std::pow(1 - std::fabs(2.0 * i / 11 - 1), 1.4) * 0.85;
    p.setBrush(QColor::fromRgbF(0.985f, 0.995f, 1.0f, float(a * 0.55)));
    p.drawRect(QRectF(start + i * stripe - side / 4, -side, stripe, 2 * side));
  }
  // Undoes the shift and rotation, since the sparkle is placed from the view's corner.
  p.restore();
  p.setClipping(false);

  // The sparkle on the rim, swelling with the sheen.
  double swell = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * phase_);
  platform::Path s = star(0.55 * unit, 1.42 * unit, 0.16 * unit * swell);
  canvas.fill(s, platform::Rgb{1, 1, 0.96, dark_ ? 0.95 : 0.9});
  p.restore();
}

Medal* medal(platform::View* parent, platform::Rect frame, bool dark) {
  auto* m = new Medal(parent, frame, dark, platform::reduce_motion());
  m->show();
  return m;
}

void start_sheen(Medal* m) {
  stop_sheen();
  if (platform::reduce_motion()) return;
  // The medal can be deleted while the timer runs, so each tick checks this pointer and stops the
  // timer once it is null.
  platform::ItemPtr<Medal> target(m);
  SHEEN() = platform::Timer::start_call(SHEEN_INTERVAL, [target] {
    if (target.isNull()) {
      stop_sheen();
      return;
    }
    target->sheen_tick();
  }, true);
}

// The Timer stays in its slot, because this is also called from within the timer's own callback;
// the next start_sheen replaces it.
void stop_sheen() {
  if (SHEEN()) SHEEN()->stop();
}

platform::Timer* sheen_timer() { return SHEEN() && SHEEN()->active() ? SHEEN().get() : nullptr; }

}  // namespace druvo::ui::medal
