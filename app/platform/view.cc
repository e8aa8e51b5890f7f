/*
 * Keeps a tree of lightweight views, turns their y-up frames into y-down host pixels, and tells
 * the host what to repaint. Only the root stores the host pointer, so a view finds its surface by
 * climbing the parent links, and a tree with no host changes state without repainting. Changes
 * that move or hide something repaint the area before and after, then let the host place embedded
 * widgets again. A parent owns its children, and destroying it destroys the whole subtree. The
 * fill and label at the end build on the same paint hooks.
 */
#include "app/platform/view.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/platform/host.h"
#include "app/platform/item_animations.h"

namespace druvo::platform {
namespace {

// Calls `fn` for the view and every view below it.
template <class Fn>
void each_in(View* view, const Fn& fn) {
  fn(view);
  for (View* c : view->children()) each_in(c, fn);
}

}  // namespace

View::View(View* parent, Rect frame) : frame_(frame) {
  if (parent != nullptr) attach_to(parent, true);
}

// The order matters: the host must let go of the view while its links still hold, then the
// children go, then the embedded widget. Weak pointers are cleared last.
View::~View() {
  animations_.reset();
  // The callback is taken out of its slot before it runs, so it can run only once.
  if (extras_ && extras_->destroyed) std::exchange(extras_->destroyed, nullptr)();
  if (parent_ != nullptr) {
    detach();
  } else if (host_ != nullptr && host_->root() == this) {
    // A root destroyed under its host: the host shows nothing from now on.
    each_in(this, [&](View* v) {
      if (v->embedded_ != nullptr) host_->remove_embedded(v);
    });
    // Cleared directly, since the host would otherwise keep a pointer to a destroyed root.
    host_->root_ = nullptr;
    host_->tree_changed();
    host_->update();
  }
  // Children are destroyed without detaching one by one: the whole subtree goes.
  for (View* c : children_) {
    // With no parent, the child's destructor skips detach(), which would erase from the vector
    // this loop is walking.
    c->parent_ = nullptr;
    delete c;
  }
  children_.clear();
  delete embedded_;
  // Every ItemPtr to this view shares the cell and keeps it alive, so this one write turns them
  // all null.
  if (cell_) *cell_ = nullptr;
}

// The cell is made on first request, so views nobody points to weakly do not pay for one.
std::shared_ptr<View*> View::weak_cell() {
  if (!cell_) cell_ = std::make_shared<View*>(this);
  return cell_;
}

Host* View::host() const {
  const View* v = this;
  while (v->parent_ != nullptr) v = v->parent_;
  return v->host_;
}

// Expects a view without a parent. The front is the end of the vector, because later children are
// drawn over earlier ones.
void View::attach_to(View* parent, bool at_front) {
  parent_ = parent;
  if (at_front) {
    parent->children_.push_back(this);
  } else {
    parent->children_.insert(parent->children_.begin(), this);
  }
  // The host is reached through the new parent, so this has to follow the linking above. Widgets
  // embedded anywhere in the subtree are registered now, and laid out once after the walk.
  if (Host* h = host()) {
    h->tree_changed();
    bool embeds = false;
    each_in(this, [&](View* v) {
      if (v->embedded_ != nullptr) {
        h->add_embedded(v);
        embeds = true;
      }
    });
    if (embeds) h->layout_embedded();
    update();
  }
}

void View::detach() {
  if (parent_ == nullptr) return;
  // All host work comes before the unlinking: afterwards host() and update() could no longer climb
  // to the surface.
  if (Host* h = host()) {
    h->tree_changed();
    update();
    bool embeds = false;
    each_in(this, [&](View* v) {
      // Run for each view of the subtree, so that the host drops what it holds on views leaving
      // it.
      h->forget(v);
      if (v->embedded_ != nullptr) {
        h->remove_embedded(v);
        embeds = true;
      }
    });
    if (embeds) h->layout_embedded();
  }
  auto& siblings = parent_->children_;
  siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  parent_ = nullptr;
}

void View::set_parent(View* parent) {
  // Setting the same parent again only brings the view to the front.
  if (parent == parent_) {
    raise();
    return;
  }
  detach();
  if (parent != nullptr) attach_to(parent, true);
}

void View::raise() {
  if (parent_ == nullptr) return;
  auto& s = parent_->children_;
  auto it = std::find(s.begin(), s.end(), this);
  if (it + 1 == s.end()) return;
  // Shifts the later siblings down by one and keeps their order: raising b in [a, b, c, d] gives
  // [a, c, d, b].
  std::rotate(it, it + 1, s.end());
  update();
}

void View::lower() {
  if (parent_ == nullptr) return;
  auto& s = parent_->children_;
  auto it = std::find(s.begin(), s.end(), this);
  if (it == s.begin()) return;
  // The mirror of raise(): lowering c in [a, b, c, d] gives [c, a, b, d].
  std::rotate(s.begin(), it, it + 1);
  update();
}

void View::delete_later() {
  detach();
  // A root has no parent to detach from, so it is taken off its host instead.
  if (host_ != nullptr && host_->root() == this) host_->set_root(nullptr);
  hidden_ = true;
  ItemPtr<View> self(this);
  // The zero timer fires once control is back in the event loop. If something else destroys the
  // view first, the weak pointer is null and the delete does nothing.
  QTimer::singleShot(0, QCoreApplication::instance(), [self] { delete self.get(); });
}

void View::set_frame(Rect frame) {
  if (frame == frame_) return;
  Host* h = host();
  // Repaints the old area; the call after the change repaints the new one. Without this one the
  // view's former pixels would stay on screen.
  if (h != nullptr) update();
  frame_ = frame;
  frame_changed();
  if (h != nullptr) {
    update();
    h->layout_embedded();
  }
}

void View::set_alpha(double alpha) {
  if (alpha == alpha_) return;
  alpha_ = alpha;
  if (Host* h = host()) {
    update();
    h->layout_embedded();
  }
}

void View::set_visible(bool on) {
  if (hidden_ == !on) return;
  Host* h = host();
  if (h != nullptr) update();
  hidden_ = !on;
  if (h != nullptr) {
    h->tree_changed();
    update();
    h->layout_embedded();
  }
}

bool View::visible() const {
  const View* v = this;
  for (; v->parent_ != nullptr; v = v->parent_)
    if (v->hidden_) return false;
  // The loop stops at the root, which is checked here together with its host: a tree without a
  // host is never visible.
  return !v->hidden_ && v->host_ != nullptr && v->host_->isVisible();
}

bool View::visible_to(const View* ancestor) const {
  // `ancestor` itself is not checked. If it is null or not above this view, the whole chain up to
  // the root is.
  for (const View* v = this; v != nullptr && v != ancestor; v = v->parent_)
    if (v->hidden_) return false;
  return true;
}

void View::track_hover(bool moves) {
  tracks_hover_ = true;
  tracks_moves_ = moves;
}

QRectF View::rect_in_host() const {
  // The exact top-left, from the root down: each frame is placed from its parent's bottom.
  if (parent_ == nullptr) {
    // Measured from the host's current height, so a resized surface moves the tree without any
    // frame changing.
    double host_height = host_ != nullptr ? host_->height() : frame_.height;
    double x = host_ != nullptr ? frame_.x : 0;
    return QRectF(x, host_height - frame_.y - frame_.height, frame_.width, frame_.height);
  }
  QRectF p = parent_->rect_in_host();
  // In a parent 100 high with its top at 0, a child at y 20 and 30 high gets top 0 + 100 - 20 - 30
  // = 50.
  return QRectF(p.left() + frame_.x, p.top() + p.height() - frame_.y - frame_.height, frame_.width,
                frame_.height);
}

Point View::from_host(QPointF at) const {
  QRectF r = rect_in_host();
  // For a view at left 10, top 50 and height 30, the host point (15, 55) becomes (5, 25).
  return {at.x() - r.left(), r.height() - (at.y() - r.top())};
}

bool View::under_pointer() const {
  Host* h = host();
  if (h == nullptr || !visible()) return false;
  QPointF at = h->mapFromGlobal(QCursor::pos());
  // Tested against the whole pixels the frame touches, so a view from 10.5 to 12.5 counts pixels
  // 10 to 12.
  return rect_in_host().toAlignedRect().contains(at.toPoint());
}

void View::update() {
  // Only what the views above leave visible: a scrolled document repaints its viewport, not
  // its whole height.
  std::vector<const View*> chain;
  for (const View* v = this; v != nullptr; v = v->parent_) chain.push_back(v);
  const View* root = chain.back();
  if (root->host_ == nullptr) return;
  QRectF exact;
  QRectF visible;
  // Walks from the root down. `exact` stays unclipped because children are placed from it, while
  // `visible` shrinks at each level.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const View* v = *it;
    if (v == root) {
      exact = QRectF(v->frame_.x, root->host_->height() - v->frame_.y - v->frame_.height, v->frame_.width,
                     v->frame_.height);
      visible = exact;
    } else {
      exact = QRectF(exact.left() + v->frame_.x, exact.top() + exact.height() - v->frame_.y - v->frame_.height,
                     v->frame_.width, v->frame_.height);
      visible &= exact;
    }
  }
  if (!visible.isEmpty()) root->host_->repaint_rect(visible);
}

// Returns false for an unknown name, so an override can tell whether the base handled it.
bool View::set_value(std::string_view name, const QVariant& value) {
  if (name == "alpha") {
    set_alpha(value.toDouble());
    return true;
  }
  if (name == "frameRect") {
    // The rectangle only carries the four numbers: its y is still the y-up frame origin, not a Qt
    // top edge.
    QRectF r = value.toRectF();
    set_frame({r.x(), r.y(), r.width(), r.height()});
    return true;
  }
  return false;
}

QVariant View::value(std::string_view name) const {
  if (name == "alpha") return alpha_;
  if (name == "frameRect") return QRectF(frame_.x, frame_.y, frame_.width, frame_.height);
  return {};
}

void View::draw(Canvas&) {}

void View::paint(QPainter& painter, const QRectF& exact, const QRect&) {
  Canvas canvas(painter, frame_.height, exact.left(), exact.top());
  draw(canvas);
}

bool View::wheel(QWidget*, QWheelEvent*) { return false; }

void View::embed(QWidget* widget) {
  embedded_ = widget;
  // Stays hidden until a host lays it out. Without a host now, attach_to() registers it when the
  // view joins a hosted tree.
  widget->hide();
  if (Host* h = host()) {
    h->add_embedded(this);
    h->layout_embedded();
  }
}

FillBox::FillBox(View* parent, Rect frame, Rgb colour, double corner_radius)
    : View(parent, frame), colour_(colour), radius_(corner_radius) {
  // A fill is decoration: clicks go to the view below.
  set_transparent_for_mouse(true);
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
  if (radius_ > 0) {
    Path shape;
    shape.add_rounded_rect(b, radius_, radius_);
    canvas.fill(shape, colour_);
  } else {
    canvas.fill_rect(b, colour_);
  }
  if (border_width_ > 0) {
    // The border lies inside the box, as the system's boxes draw it.
    double inset = border_width_ / 2;
    Rect inner{inset, inset, b.width - border_width_, b.height - border_width_};
    Path edge;
    // The corner shrinks by the same inset to stay concentric with the fill, and turns square once
    // nothing is left of it.
    double r = std::max(radius_ - inset, 0.0);
    if (r > 0) {
      edge.add_rounded_rect(inner, r, r);
    } else {
      edge.add_rect(inner);
    }
    canvas.stroke(edge, border_colour_, border_width_);
  }
}

Label::Label(View* parent, const AttributedText& text, Rect frame, bool wraps)
    : View(parent, frame), wraps_(wraps) {
  set_transparent_for_mouse(true);
  set_text(text);
}

// Also discards any shortened form given to set_shown_text().
void Label::set_text(const AttributedText& text) {
  text_ = text;
  qtext_ = QString::fromStdString(text.text);
  font_ = text.qfont();
  update();
}

// Leaves the stored attributes and font alone, so text_attributes() still gives the full text.
void Label::set_shown_text(const QString& shown) {
  qtext_ = shown;
  update();
}

void Label::set_alignment(Alignment alignment) {
  alignment_ = alignment;
  update();
}

void Label::paint(QPainter& p, const QRectF&, const QRect& pixels) {
  // Drawn as the system's label draws plain text: from the whole pixels the frame covers, inside
  // the horizontal padding, at the top.
  p.save();
  QRect box = pixels;
  box.adjust(int(LABEL_PADDING), 0, -int(LABEL_PADDING), 0);
  int h = alignment_ == Alignment::Right    ? Qt::AlignRight
          : alignment_ == Alignment::Center ? Qt::AlignHCenter
                                            : Qt::AlignLeft;
  int flags = h | Qt::AlignTop | (wraps_ ? Qt::TextWordWrap : 0);
  p.setFont(font_);
  p.setPen(to_qcolor(text_.colour));
  p.drawText(box, flags, qtext_);
  p.restore();
}

double fitted_label_width(const AttributedText& text) {
  // Adds the padding paint() takes off both sides, and rounds up so that a fraction of a point
  // does not cut the last glyph.
  return std::ceil(text_advance(text.text, text.qfont()) + 2 * LABEL_PADDING);
}

}  // namespace druvo::platform
