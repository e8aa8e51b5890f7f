/*
 * Paints the can as layered vector shapes in a fixed 54 by 64 space whose y grows upward, then
 * sprays droplets over it. The view keeps just the dark flag, which changes the droplets' colour
 * and nothing on the can itself. Shapes are placed by plain numbers that depend on each other, so
 * moving one part means moving its neighbours and the spray's starting point too.
 */
#include "app/ui/clean/can.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "app/ui/kit/theme.h"
#include "app/ui/map/metal.h"

namespace druvo::ui::can {

CanView::CanView(platform::View* parent, platform::Point origin, bool dark)
    : View(parent, {origin.x, origin.y, WIDTH, HEIGHT}), dark_(dark) {
  set_name("DRUVOCan");
  set_transparent_for_mouse(true);
}

void sweep(platform::Canvas& canvas, platform::Rect b, bool dark) {
  QPainter& p = canvas.painter();
  p.save();
  p.setPen(Qt::NoPen);
  // Droplets from the nozzle (upper left of the can) fanning down and to the left.
  QPointF nozzle(b.x + 16, b.y + b.height - 15);
  // The noise arguments are the index and fixed numbers, so the fan looks the same at each repaint
  // as long as noise keeps no state.
  for (int i = 0; i < 26; ++i) {
    // With noise from 0 to 1 the angle runs from 3.55 to 4.25, where cosine and sine are both
    // negative: left, and down because y grows upward.
    double angle = 3.55 + 0.7 * metal::noise(i, 1, 3);   // radians, pointing down-left
    double reach = 3 + 13 * metal::noise(i, 2, 5);
    QPointF at = nozzle + QPointF(std::cos(angle) * reach, std::sin(angle) * reach);
    // Fades with distance: reach 3 gives about 0.62 and reach 16 about 0.04. The divisor 17 lies
    // just past the longest reach, which keeps the alpha above zero.
    double a = 0.75 * (1 - reach / 17);
    p.setBrush(dark ? QColor::fromRgbF(0.85f, 0.9f, 1, float(a)) : QColor::fromRgbF(0.35f, 0.45f, 0.6f, float(a)));
    double r = 0.5 + 0.7 * metal::noise(i, 3, 7);
    p.drawEllipse(at, r, r);
  }
  p.restore();
}

void CanView::draw(platform::Canvas& canvas) {
  QPainter& p = canvas.painter();
  p.save();
  // Shadow on the plate.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(0, 0, 0, 0.22f));
  p.drawEllipse(QPointF(31, 4.5), 16, 3.5);

  // Body: a cylinder from y 5 to 44, 28 wide, lit from the left.
  QRectF body(17, 5, 28, 39);
  QLinearGradient steel(body.left(), 0, body.right(), 0);
  steel.setColorAt(0, QColor(120, 128, 140));
  steel.setColorAt(0.25, QColor(236, 239, 243));
  steel.setColorAt(0.55, QColor(176, 183, 193));
  steel.setColorAt(1, QColor(92, 99, 110));
  p.setBrush(steel);
  p.setPen(QPen(QColor(60, 66, 76), 0.8));
  p.drawRoundedRect(body, 4, 4);

  // Label band in the brand's colours.
  QRectF band(17.4, 14, 27.2, 18);
  QLinearGradient label(band.left(), 0, band.right(), 0);
  QColor yellow = platform::to_qcolor(fixed::STRIPE_YELLOW);
  label.setColorAt(0, yellow.darker(135));
  label.setColorAt(0.3, yellow.lighter(112));
  label.setColorAt(1, yellow.darker(150));
  p.setPen(Qt::NoPen);
  p.setBrush(label);
  p.drawRect(band);
  // Centred on the band: the band spans y 14 to 32 and the stripe 20.5 to 25.5, both around 23.
  QRectF stripe(17.4, 20.5, 27.2, 5);
  QLinearGradient blue(stripe.left(), 0, stripe.right(), 0);
  QColor navy = platform::to_qcolor(fixed::STRIPE_BLUE);
  blue.setColorAt(0, navy.darker(140));
  blue.setColorAt(0.3, navy.lighter(125));
  blue.setColorAt(1, navy.darker(160));
  p.setBrush(blue);
  p.drawRect(stripe);

  // Shoulder and cap.
  QPainterPath shoulder;
  // The shoulder starts at y 42, two below the body's top at 44, so the overlap leaves no gap. Its
  // curve peaks at 50, just above the cap's lower edge at 49.5.
  shoulder.moveTo(17.5, 42);
  shoulder.cubicTo(18, 48, 24, 50, 31, 50);
  shoulder.cubicTo(38, 50, 44, 48, 44.5, 42);
  shoulder.closeSubpath();
  // The gradient's ends are fixed at the body's x 17 and 45, so the light on the shoulder lines up
  // with the light on the body.
  p.setBrush(steel);
  p.setPen(QPen(QColor(60, 66, 76), 0.8));
  p.drawPath(shoulder);
  QRectF cap(26, 49.5, 10, 6);
  QLinearGradient red(cap.left(), 0, cap.right(), 0);
  QColor r = platform::to_qcolor(fixed::STRIPE_RED);
  red.setColorAt(0, r.darker(130));
  red.setColorAt(0.35, r.lighter(125));
  red.setColorAt(1, r.darker(150));
  p.setBrush(red);
  p.drawRoundedRect(cap, 1.5, 1.5);
  // The nozzle, pointing left.
  p.setBrush(QColor(70, 76, 86));
  p.drawRoundedRect(QRectF(19, 51.5, 8, 2.6), 1, 1);
  // A highlight down the body.
  p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.55f), 1.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(22, 8), QPointF(22, 41));
  p.restore();

  sweep(canvas, {0, 0, WIDTH, HEIGHT}, dark_);
}

CanView* can_view(platform::View* parent, platform::Point origin, bool dark) {
  auto* view = new CanView(parent, origin, dark);
  view->show();
  return view;
}

}  // namespace druvo::ui::can
