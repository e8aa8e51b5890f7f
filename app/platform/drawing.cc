/*
 * Lets callers draw with y growing upward on Qt painters, whose y grows downward. A Canvas flips
 * its painter once for paths and rectangles, and undoes the flip around text and images, which
 * would otherwise come out mirrored. draw_image runs the same drawing code on a transparent
 * off-screen image, and tinted recolours such an image afterwards.
 */
#include "app/platform/drawing.h"

#include <cmath>

namespace druvo::platform {

QColor to_qcolor(Rgb c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)); }

void Path::move_to(Point p) { path_.moveTo(p.x, p.y); }
void Path::line_to(Point p) { path_.lineTo(p.x, p.y); }
void Path::close() { path_.closeSubpath(); }
void Path::add_rect(Rect r) { path_.addRect(r.x, r.y, r.width, r.height); }
void Path::add_rounded_rect(Rect r, double rx, double ry) {
  path_.addRoundedRect(r.x, r.y, r.width, r.height, rx, ry);
}
void Path::add_oval(Rect r) { path_.addEllipse(r.x, r.y, r.width, r.height); }

// A point at y lands at dy + height - y: with height 20 and dy 0, y = 5 is drawn 15 below the top.
// The painter's state is saved here and restored by the destructor, so the Canvas has to go before
// its painter does.
Canvas::Canvas(QPainter& painter, double height, double dx, double dy)
    : painter_(painter), height_(height) {
  painter_.save();
  painter_.setRenderHint(QPainter::Antialiasing, true);
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // Flip once here: paths are then given in y-up points directly.
  painter_.translate(dx, dy + height);
  painter_.scale(1, -1);
}

Canvas::~Canvas() { painter_.restore(); }

QPointF Canvas::to_qt(Point p) const { return QPointF(p.x, height_ - p.y); }

void Canvas::fill(const Path& path, Rgb colour) { painter_.fillPath(path.qpath(), to_qcolor(colour)); }

void Canvas::fill_rect(Rect r, Rgb colour) {
  painter_.fillRect(QRectF(r.x, r.y, r.width, r.height), to_qcolor(colour));
}

void Canvas::stroke(const Path& path, Rgb colour, double width, LineCap cap, LineJoin join) {
  QPen pen(to_qcolor(colour));
  pen.setWidthF(width);
  pen.setCapStyle(cap == LineCap::Round    ? Qt::RoundCap
                  : cap == LineCap::Square ? Qt::SquareCap
                                           : Qt::FlatCap);
  pen.setJoinStyle(join == LineJoin::Round   ? Qt::RoundJoin
                   : join == LineJoin::Bevel ? Qt::BevelJoin
                                             : Qt::MiterJoin);
  painter_.strokePath(path.qpath(), pen);
}

void Canvas::text(const AttributedText& text, Point at) {
  painter_.save();
  // Undo the flip for glyphs, which must stand upright.
  painter_.scale(1, -1);
  // Together with the second flip this cancels the constructor's transform except for the (dx, dy)
  // shift, so to_qt has to convert the position by hand.
  painter_.translate(0, -height_);
  painter_.setFont(text.qfont());
  painter_.setPen(to_qcolor(text.colour));
  painter_.drawText(to_qt(at), QString::fromStdString(text.text));
  painter_.restore();
}

void Canvas::image(const QImage& image, Rect r) {
  painter_.save();
  painter_.scale(1, -1);
  painter_.translate(0, -height_);
  // Qt wants the top edge: in a box 20 high, a rectangle at y = 4 with height 10 starts at 20 - 4
  // - 10 = 6.
  painter_.drawImage(QRectF(r.x, height_ - r.y - r.height, r.width, r.height), image);
  painter_.restore();
}

// Replaces the opacity set before; two calls with 0.5 leave 0.5, not 0.25.
void Canvas::set_opacity(double alpha) { painter_.setOpacity(alpha); }

Image draw_image(double width, double height, double scale,
                 const std::function<void(Canvas&)>& draw) {
  Image out;
  out.width = width;
  out.height = height;
  // Rounded up so that a fractional size keeps its last partial pixel: 12.5 points at scale 1 take
  // 13 pixels.
  QImage pixels(int(std::ceil(width * scale)), int(std::ceil(height * scale)),
                QImage::Format_ARGB32_Premultiplied);
  pixels.fill(Qt::transparent);
  pixels.setDevicePixelRatio(scale);
  {
    // The block ends the canvas and then the painter before the pixels are moved out.
    QPainter painter(&pixels);
    Canvas canvas(painter, height);
    draw(canvas);
  }
  out.pixels = std::move(pixels);
  return out;
}

QImage tinted(const QImage& image, Rgb colour) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&out);
  // SourceIn keeps the new colour multiplied by the alpha already there, so a half-covered edge
  // pixel stays half covered under an opaque colour.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  // The painter works in points, hence the division: 36 pixels at ratio 2 are filled as 18.
  painter.fillRect(QRectF(0, 0, out.width() / out.devicePixelRatio(), out.height() / out.devicePixelRatio()),
                   to_qcolor(colour));
  return out;
}

}  // namespace druvo::platform
