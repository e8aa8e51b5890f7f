#include "app/platform/view.h"

#include <QEvent>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace druvo::platform {
namespace {

// The frame in points, and where its exact top-left falls inside the widget's whole-pixel
// geometry (the fraction of a pixel the widget's own drawing is shifted by).
constexpr const char* FRAME = "druvoFrame";
constexpr const char* OFFSET = "druvoOffset";
constexpr const char* KEEPS_CHILDREN = "druvoKeepsChildren";
constexpr const char* MANAGED = "druvoManaged";

// Tolerance for frames computed in floating point (0.62 × 380 is 235.59999...).
constexpr double EPS = 1e-6;

void place(QWidget* widget);

// Re-places the framed children of a widget whose size Qt changed (a window resized by the
// user, a scroll view's document).
class FrameKeeper : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      for (QObject* child : watched->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w != nullptr && !w->isWindow() && w->property(FRAME).isValid()) place(w);
      }
    }
    return false;
  }
};

FrameKeeper* frame_keeper() {
  // Lives as long as the process: widgets anywhere may point at it.
  static FrameKeeper* KEEPER = new FrameKeeper;
  return KEEPER;
}

QPointF offset_of(const QWidget* widget) {
  QVariant v = widget->property(OFFSET);
  return v.isValid() ? v.toPointF() : QPointF();
}

double height_in_points(const QWidget* widget) {
  // A window's height is whatever the user made it; a view's is its frame's.
  if (widget->isWindow()) return widget->height();
  QVariant v = widget->property(FRAME);
  return v.isValid() ? v.toRectF().height() : widget->height();
}

void place(QWidget* widget) {
  QRectF f = widget->property(FRAME).toRectF();
  QWidget* parent = widget->parentWidget();
  if (parent == nullptr || widget->isWindow() || widget->property(MANAGED).toBool()) {
    widget->resize(int(std::ceil(f.width() - EPS)), int(std::ceil(f.height() - EPS)));
    return;
  }
  if (!parent->property(KEEPS_CHILDREN).toBool()) {
    parent->installEventFilter(frame_keeper());
    parent->setProperty(KEEPS_CHILDREN, true);
  }
  // The exact top-left in the parent's pixels: the parent's own fractional shift, then the flip.
  QPointF parent_offset = offset_of(parent);
  double left = parent_offset.x() + f.x();
  double top = parent_offset.y() + height_in_points(parent) - f.y() - f.height();
  int x0 = int(std::floor(left + EPS));
  int y0 = int(std::floor(top + EPS));
  int x1 = std::max(x0, int(std::ceil(left + f.width() - EPS)));
  int y1 = std::max(y0, int(std::ceil(top + f.height() - EPS)));
  QPointF offset(left - x0, top - y0);
  QRect geometry(x0, y0, x1 - x0, y1 - y0);
  bool shifted = offset != offset_of(widget);
  widget->setProperty(OFFSET, offset);
  if (widget->geometry() != geometry) widget->setGeometry(geometry);
  // A new fractional shift moves the children's exact positions even when the size stayed.
  if (shifted) {
    for (QObject* child : widget->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w != nullptr && !w->isWindow() && w->property(FRAME).isValid()) place(w);
    }
    widget->update();
  }
}

}  // namespace

void set_frame(QWidget* widget, Rect frame) {
  widget->setProperty(FRAME, QRectF(frame.x, frame.y, frame.width, frame.height));
  place(widget);
  // A changed height moves the children: they keep their distance from the bottom.
  for (QObject* child : widget->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w != nullptr && !w->isWindow() && w->property(FRAME).isValid()) place(w);
  }
}

void keep_position_managed(QWidget* widget) { widget->setProperty(MANAGED, true); }

Rect frame_of(const QWidget* widget) {
  QVariant v = widget->property(FRAME);
  if (v.isValid()) {
    QRectF r = v.toRectF();
    return {r.x(), r.y(), r.width(), r.height()};
  }
  QRect g = widget->geometry();
  double parent_h = widget->parentWidget() ? height_in_points(widget->parentWidget()) : g.height();
  return {double(g.x()), parent_h - g.y() - g.height(), double(g.width()), double(g.height())};
}

View::View(QWidget* parent, Rect frame) : QWidget(parent) {
  platform::set_frame(this, frame);
}

Rect View::bounds() const {
  Rect f = frame();
  return {0, 0, f.width, f.height};
}

void View::set_alpha(double alpha) {
  alpha_ = alpha;
  if (alpha >= 1) {
    setGraphicsEffect(nullptr);
  } else {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (effect == nullptr) {
      effect = new QGraphicsOpacityEffect(this);
      setGraphicsEffect(effect);
    }
    effect->setOpacity(std::max(alpha, 0.0));
  }
}

QRectF View::frame_qrect() const {
  Rect f = frame();
  return QRectF(f.x, f.y, f.width, f.height);
}

void View::set_frame_qrect(const QRectF& r) { set_frame({r.x(), r.y(), r.width(), r.height()}); }

void View::track_hover(bool moves) {
  tracks_moves_ = moves;
  setMouseTracking(moves);
  setAttribute(Qt::WA_Hover, true);
}

void View::draw(Canvas&) {}

void View::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPointF offset = offset_of(this);
  Canvas canvas(painter, frame().height, offset.x(), offset.y());
  draw(canvas);
}

Point View::to_points(QPointF qt) const {
  QPointF offset = offset_of(this);
  return {qt.x() - offset.x(), frame().height - (qt.y() - offset.y())};
}

void View::enterEvent(QEnterEvent*) {
  if (!testAttribute(Qt::WA_Hover)) return;
  hovered_ = true;
  mouse_entered();
}

void View::leaveEvent(QEvent*) {
  if (!testAttribute(Qt::WA_Hover)) return;
  hovered_ = false;
  mouse_exited();
}

void View::mouseMoveEvent(QMouseEvent* event) {
  if (tracks_moves_) mouse_moved(to_points(event->position()));
  event->ignore();
}

void View::mousePressEvent(QMouseEvent* event) {
  Event e{event->button() == Qt::RightButton, bool(event->modifiers() & Qt::ControlModifier)};
  if (!mouse_down(to_points(event->position()), e)) event->ignore();
}

FillBox::FillBox(QWidget* parent, Rect frame, Rgb colour, double corner_radius)
    : View(parent, frame), colour_(colour), radius_(corner_radius) {
  // A fill is decoration: clicks go to the view below.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FillBox::set_colour(Rgb colour) {
  colour_ = colour;
  update();
}

void FillBox::set_corner_radius(double radius) {
  radius_ = radius;
  update();
}

void FillBox::set_border(double width, Rgb colour) {
  border_width_ = width;
  border_colour_ = colour;
  update();
}

void FillBox::draw(Canvas& canvas) {
  Rect b = bounds();
  Path shape;
  if (radius_ > 0) {
    shape.add_rounded_rect(b, radius_, radius_);
  } else {
    shape.add_rect(b);
  }
  canvas.fill(shape, colour_);
  if (border_width_ > 0) {
    // The border lies inside the box, as the system's boxes draw it.
    double inset = border_width_ / 2;
    Rect inner{inset, inset, b.width - border_width_, b.height - border_width_};
    Path edge;
    double r = std::max(radius_ - inset, 0.0);
    if (r > 0) {
      edge.add_rounded_rect(inner, r, r);
    } else {
      edge.add_rect(inner);
    }
    canvas.stroke(edge, border_colour_, border_width_);
  }
}

Label::Label(QWidget* parent, const AttributedText& text, Rect frame, bool wraps) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setContentsMargins(int(LABEL_PADDING), 0, int(LABEL_PADDING), 0);
  setWordWrap(wraps);
  set_text(text);
  set_alignment(Alignment::Left);
  platform::set_frame(this, frame);
}

void Label::set_text(const AttributedText& text) {
  text_ = text;
  setFont(text.qfont());
  QPalette p = palette();
  p.setColor(QPalette::WindowText, to_qcolor(text.colour));
  setPalette(p);
  setText(QString::fromStdString(text.text));
}

void Label::set_alignment(Alignment alignment) {
  alignment_ = alignment;
  Qt::Alignment h = alignment == Alignment::Right    ? Qt::AlignRight
                    : alignment == Alignment::Center ? Qt::AlignHCenter
                                                     : Qt::AlignLeft;
  setAlignment(h | Qt::AlignTop);
}

double fitted_label_width(const AttributedText& text) {
  return std::ceil(text_advance(text.text, text.qfont()) + 2 * LABEL_PADDING);
}

}  // namespace druvo::platform
