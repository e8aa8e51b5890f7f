// Views placed by frames in points, y growing upward from the bottom of the parent, and the
// basic views every screen is built from: plain views, fills and labels.
//
// Any QWidget child can be placed with `set_frame`; the layer converts the frame to Qt's top-left
// geometry and re-places the children whenever the parent's height changes, so a child keeps its
// distance from the parent's bottom. Fractional frames are kept: a widget covers the whole pixels
// its frame touches and `View` subclasses draw at the exact fractional position.
#pragma once

#include <QLabel>
#include <QWidget>

#include "app/platform/commands.h"
#include "app/platform/drawing.h"
#include "app/platform/fonts.h"
#include "app/platform/geometry.h"

namespace druvo::platform {

// Places `widget` at `frame` in its parent (or sizes a top-level widget to it).
void set_frame(QWidget* widget, Rect frame);
// Marks a widget whose position its container manages (the document of a scroll view):
// set_frame then records the frame and sets the size only.
void keep_position_managed(QWidget* widget);
// The frame last given to `widget` with set_frame; for a widget never placed that way, its Qt
// geometry converted to y-up points.
Rect frame_of(const QWidget* widget);

// A view of the layer. Subclasses draw in y-up points (`draw`) and receive hover and clicks in
// y-up points of their own bounds.
class View : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double alpha READ alpha WRITE set_alpha)
  Q_PROPERTY(QRectF frameRect READ frame_qrect WRITE set_frame_qrect)

 public:
  explicit View(QWidget* parent = nullptr, Rect frame = {});

  Rect frame() const { return frame_of(this); }
  void set_frame(Rect frame) { platform::set_frame(this, frame); }
  // (0, 0, width, height) of the frame.
  Rect bounds() const;

  // The view's opacity, applied to its own drawing and its subviews.
  double alpha() const { return alpha_; }
  void set_alpha(double alpha);

  // Hover tracking (enter, leave and, with `moves`, every move) of the view's visible area;
  // calling it again replaces the earlier tracking.
  void track_hover(bool moves);
  bool hovered() const { return hovered_; }

 protected:
  virtual void draw(Canvas& canvas);
  virtual void mouse_entered() {}
  virtual void mouse_exited() {}
  virtual void mouse_moved(Point) {}
  // A press of a mouse button inside the view. Return false to let the parent have it.
  virtual bool mouse_down(Point, const Event&) { return false; }

  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

  // Converts a Qt position inside the widget to y-up points of the bounds.
  Point to_points(QPointF qt) const;

 private:
  QRectF frame_qrect() const;
  void set_frame_qrect(const QRectF& r);

  double alpha_ = 1;
  bool hovered_ = false;
  bool tracks_moves_ = false;
};

// A filled box: colour and alpha, optional corner radius and border.
class FillBox : public View {
  Q_OBJECT
 public:
  FillBox(QWidget* parent, Rect frame, Rgb colour, double corner_radius);

  Rgb colour() const { return colour_; }
  void set_colour(Rgb colour);
  double corner_radius() const { return radius_; }
  void set_corner_radius(double radius);
  void set_border(double width, Rgb colour);
  double border_width() const { return border_width_; }

 protected:
  void draw(Canvas& canvas) override;

 private:
  Rgb colour_;
  double radius_;
  double border_width_ = 0;
  Rgb border_colour_;
};

enum class Alignment { Left, Center, Right };

// A text label: not editable, not selectable, transparent to clicks (they reach the view
// below); one line clipped at its frame, or word-wrapped to the frame's width. The text is shown
// as plain text, never interpreted as markup.
class Label : public QLabel {
  Q_OBJECT
 public:
  Label(QWidget* parent, const AttributedText& text, Rect frame, bool wraps);

  const AttributedText& text_attributes() const { return text_; }
  void set_text(const AttributedText& text);
  void set_alignment(Alignment alignment);
  Alignment alignment() const { return alignment_; }
  bool wraps() const { return wordWrap(); }

 private:
  AttributedText text_;
  Alignment alignment_ = Alignment::Left;
};

// The width a one-line label needs for the text in that font, padding included, as the
// system's size-to-fit gives it.
double fitted_label_width(const AttributedText& text);

}  // namespace druvo::platform
