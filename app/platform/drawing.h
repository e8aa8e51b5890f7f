// Drawing in points with y growing upward, as the views' own drawings are designed: paths
// stroked or filled in a colour, text, and images drawn off screen (the tray glyph, symbols).
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <string_view>

#include "app/platform/fonts.h"
#include "app/platform/geometry.h"

namespace druvo::platform {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// A path in y-up points.
class Path {
 public:
  void move_to(Point p);
  void line_to(Point p);
  void close();
  void add_rect(Rect r);
  void add_rounded_rect(Rect r, double rx, double ry);
  void add_oval(Rect r);
  const QPainterPath& qpath() const { return path_; }

 private:
  QPainterPath path_;
};

// A painter whose coordinates are the y-up points of a box of the given height. Text is drawn
// upright.
class Canvas {
 public:
  // `painter` draws on a surface whose top-left is the box's top-left; (dx, dy) shifts the box
  // by a fraction of a pixel, so that fractional frames are drawn where they are.
  Canvas(QPainter& painter, double height, double dx = 0, double dy = 0);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void fill(const Path& path, Rgb colour);
  void fill_rect(Rect r, Rgb colour);
  void stroke(const Path& path, Rgb colour, double width, LineCap cap = LineCap::Butt,
              LineJoin join = LineJoin::Miter);
  // Draws `text` with its baseline origin at `at`.
  void text(const AttributedText& text, Point at);
  // Draws the image scaled into `r`.
  void image(const QImage& image, Rect r);
  // Multiplies the alpha of everything drawn afterwards.
  void set_opacity(double alpha);
  QPainter& painter() { return painter_; }
  double height() const { return height_; }

 private:
  QPointF to_qt(Point p) const;
  QPainter& painter_;
  double height_;
};

// An image drawn off screen at `width` × `height` points and `scale` pixels per point. A template
// image is a shape whose colour comes from where it is shown (the tray draws it in its text
// colour), as system menu bar images are.
struct Image {
  QImage pixels;
  double width = 0;
  double height = 0;
  bool is_template = false;

  bool empty() const { return pixels.isNull(); }
};

Image draw_image(double width, double height, double scale, const std::function<void(Canvas&)>& draw);

// The image with every pixel's colour replaced by `colour`, keeping its coverage.
QImage tinted(const QImage& image, Rgb colour);

QColor to_qcolor(Rgb colour);

}  // namespace druvo::platform
