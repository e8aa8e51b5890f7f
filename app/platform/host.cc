/*
 * Hosts a tree of light views inside one QWidget: it paints them, finds the view under the
 * pointer, and passes mouse, wheel and key events to them. Painting, hit testing and the placing
 * of embedded widgets all derive rectangles from the root downward in the same way, so what is
 * seen and what is clicked agree. Handlers may change or replace the tree while an event is
 * running, so the event paths hold views through ItemPtr and check them again before use. Real
 * widgets embedded in views are children of the host, and layout_embedded must run again when
 * their position, clipping or opacity changes.
 */
#include "app/platform/host.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace druvo::platform {
namespace {

// Tolerance for frames computed in floating point (0.62 × 380 is 235.59999...).
constexpr double EPS = 1e-6;

// The whole pixels an exact rectangle touches, as a widget at that frame would cover.
QRect pixels_of(const QRectF& r) {
  // EPS absorbs rounding noise on both sides: a left edge of 9.9999999 gives 10, not 9, and a
  // right edge of 20.0000001 gives 20, not 21. The max calls keep an empty rectangle from getting
  // a negative size.
  int x0 = int(std::floor(r.left() + EPS));
  int y0 = int(std::floor(r.top() + EPS));
  int x1 = std::max(x0, int(std::ceil(r.right() - EPS)));
  int y1 = std::max(y0, int(std::ceil(r.bottom() - EPS)));
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Turns a y-up frame into y-down host pixels: in a parent with top 0 and height 100, a frame at y
// = 10 with height 20 gets top 70. The result stays fractional, so rounding does not add up
// through nested views.
QRectF child_rect(const QRectF& parent, Rect f) {
  return QRectF(parent.left() + f.x, parent.top() + parent.height() - f.y - f.height, f.width, f.height);
}

Event event_of(const QMouseEvent* e) {
  return Event{e->button() == Qt::RightButton, bool(e->modifiers() & Qt::ControlModifier)};
}

}  // namespace

// Painting and hit testing walk the tree with the exact rectangle of each view in host pixels;
// `clip` is what the views above leave visible (whole pixels).
struct Walk {
  static void paint(QPainter& painter, View* view, const QRectF& exact, const QRect& clip) {
    if (view->hidden_ || view->alpha_ <= 0) return;
    QRect pixels = pixels_of(exact);
    QRect visible = clip & pixels;
    if (visible.isEmpty()) return;
    if (view->alpha_ < 1) {
      // Drawn into a layer first, then blended at once: overlapping children fade as one.
      qreal dpr = painter.device()->devicePixelRatioF();
      // The layer covers only the visible part, in device pixels: 100 × 50 at ratio 2 needs 200 ×
      // 100.
      QImage layer(visible.size() * dpr, QImage::Format_ARGB32_Premultiplied);
      layer.setDevicePixelRatio(dpr);
      layer.fill(Qt::transparent);
      {
        QPainter lp(&layer);
        // Shifts the layer so that the view and its children can keep drawing in host coordinates.
        lp.translate(-visible.topLeft());
        paint_opaque(lp, view, exact, pixels, visible);
      }
      painter.save();
      painter.setOpacity(painter.opacity() * view->alpha_);
      painter.drawImage(visible.topLeft(), layer);
      painter.restore();
      return;
    }
    paint_opaque(painter, view, exact, pixels, visible);
  }

  static void paint_opaque(QPainter& painter, View* view, const QRectF& exact, const QRect& pixels,
                           const QRect& visible) {
    painter.save();
    // This replaces any earlier clip, which works because `visible` is already cut down by every
    // view above. The restore before the children are drawn keeps a view's painter settings from
    // reaching them.
    painter.setClipRect(visible);
    view->paint(painter, exact, pixels);
    painter.restore();
    if (view->children_.empty()) return;
    Rect c = view->children_clip();
    QRect inner = visible & pixels_of(child_rect(exact, c));
    if (inner.isEmpty()) return;
    for (View* child : view->children_) paint(painter, child, child_rect(exact, child->frame_), inner);
  }

  static void paint_self(QPainter& painter, View* view, const QRectF& exact, const QRect& pixels) {
    view->paint(painter, exact, pixels);
  }

  // Returns the innermost view at the point. A transparent view hides its whole subtree from the
  // search, not just itself, unless `all` is set.
  static View* hit(View* view, const QRectF& exact, const QRect& clip, QPointF at, bool all = false) {
    if (view->hidden_ || (view->transparent_ && !all)) return nullptr;
    QRect pixels = pixels_of(exact) & clip;
    QPoint p(int(std::floor(at.x())), int(std::floor(at.y())));
    if (!pixels.contains(p)) return nullptr;
    QRect inner = pixels & pixels_of(child_rect(exact, view->children_clip()));
    // Later children are painted over earlier ones, so the search starts from the last to find the
    // one on top.
    for (auto it = view->children_.rbegin(); it != view->children_.rend(); ++it) {
      if (View* found = hit(*it, child_rect(exact, (*it)->frame_), inner, at, all)) return found;
    }
    return view;
  }

  // Where an embedded widget goes: its whole pixels, the part of them the views above leave
  // visible, and the opacity of the views above; nothing while any of them is hidden.
  struct Place {
    QRect pixels;
    QRect visible;
    double alpha = 1;
  };
  // Climbs to the root, which alone holds the host, then comes back down to build up rectangle,
  // clip and opacity. Opacities multiply: two nested views at 0.5 leave 0.25.
  static std::optional<Place> place(const View* view) {
    std::vector<const View*> chain;
    for (const View* v = view; v != nullptr; v = v->parent_) chain.push_back(v);
    std::reverse(chain.begin(), chain.end());
    Host* host = chain.front()->host_;
    if (host == nullptr) return std::nullopt;
    QRectF exact;
    QRect clip = host->rect();
    double alpha = 1;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const View* v = chain[i];
      if (v->hidden_) return std::nullopt;
      alpha *= v->alpha_;
      exact = i == 0 ? QRectF(v->frame_.x, host->height() - v->frame_.y - v->frame_.height, v->frame_.width,
                              v->frame_.height)
                     : child_rect(exact, v->frame_);
      clip &= pixels_of(exact);
      // A view's children_clip limits what lies below it, so the last view in the chain, the one
      // holding the widget, is not cut by its own.
      if (i + 1 < chain.size()) clip &= pixels_of(child_rect(exact, v->children_clip()));
    }
    if (alpha <= 0 || clip.isEmpty()) return std::nullopt;
    return Place{pixels_of(exact), clip, alpha};
  }
};

Host::Host(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  install_accessibility();
  // Without tracking, Qt reports moves only while a button is held, and hovering would not work.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover, false);
}

Host::~Host() {
  View* old = root_;
  root_ = nullptr;
  if (old != nullptr) {
    old->host_ = nullptr;
    // Taken out of the host first, or QWidget's destructor would delete these widgets as its own
    // children.
    for (View* v : embedded_) v->embedded_->setParent(nullptr);
    embedded_.clear();
    delete old;
  }
}

// Takes over the new tree and retires the old one, which is deleted later. Passing the current
// root again is allowed: it is set up afresh and not deleted. A null root leaves the host empty.
void Host::set_root(View* root) {
  View* old = root_;
  if (old != nullptr) {
    for (View* v : embedded_) {
      v->embedded_->hide();
      v->embedded_->setParent(nullptr);
    }
    embedded_.clear();
    old->host_ = nullptr;
    root_ = nullptr;
    // Runs while the old views still exist, so those that were hovered get their mouse_exited.
    clear_hover();
    pressed_ = nullptr;
    if (old != root) {
      // The old tree may be running the event that replaced it: it goes once that is done.
      ItemPtr<View> gone(old);
      old->hidden_ = true;
      // Tied to the application and not to this host, so the old tree is still deleted if the host
      // goes first.
      QTimer::singleShot(0, QCoreApplication::instance(), [gone] { delete gone.get(); });
    }
  }
  root_ = root;
  tree_changed();
  if (root != nullptr) {
    // A root must have no parent, since place() looks for the host only at the top of the parent
    // chain.
    if (root->parent_ != nullptr) root->detach();
    root->host_ = this;
    root->hidden_ = false;
    // Collects the embedded widgets of the whole new tree, which layout_embedded needs before it
    // can place them.
    std::vector<View*> stack{root};
    while (!stack.empty()) {
      View* v = stack.back();
      stack.pop_back();
      if (v->embedded_ != nullptr) add_embedded(v);
      for (View* c : v->children_) stack.push_back(c);
    }
    layout_embedded();
  }
  restore_focus();
  accessibility_tree_replaced(this);
  update();
  // A tree shown under a pointer that stays where it is hovers what is now under it, as shown
  // widgets do.
  if (underMouse()) hover_at(mapFromGlobal(QCursor::pos()));
}

void Host::repaint_rect(const QRectF& r) { update(pixels_of(r).adjusted(-1, -1, 1, 1)); }

void Host::add_embedded(View* view) {
  if (std::find(embedded_.begin(), embedded_.end(), view) != embedded_.end()) return;
  embedded_.push_back(view);
  if (view->embedded_->parentWidget() != this) view->embedded_->setParent(this);
}

void Host::remove_embedded(View* view) {
  auto it = std::find(embedded_.begin(), embedded_.end(), view);
  if (it == embedded_.end()) return;
  embedded_.erase(it);
  // The widget is only hidden here and stays a child of the host, unlike in set_root and
  // take_root.
  view->embedded_->hide();
}

void Host::layout_embedded() {
  for (View* v : embedded_) {
    QWidget* w = v->embedded_;
    std::optional<Walk::Place> at = Walk::place(v);
    if (!at) {
      w->hide();
      continue;
    }
    if (w->geometry() != at->pixels) w->setGeometry(at->pixels);
    if (at->visible != at->pixels) {
      // The mask is relative to the widget: one at (10, 10) sized 50 × 20, visible from y = 15
      // down, gets the mask (0, 5, 50, 15).
      w->setMask(QRegion(at->visible.translated(-at->pixels.topLeft())));
    } else if (!w->mask().isEmpty()) {
      w->clearMask();
    }
    // An embedded widget paints itself, outside Walk::paint, so the fading of the views above has
    // to be applied to it as an effect.
    if (at->alpha < 1) {
      auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
      if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
      }
      effect->setOpacity(at->alpha);
    } else if (w->graphicsEffect() != nullptr) {
      w->setGraphicsEffect(nullptr);
    }
    // Shown last, once geometry, mask and opacity are right, so it does not appear briefly in its
    // old place.
    if (w->isHidden()) w->show();
  }
}

void Host::forget(const View* view) {
  // With no pressed view left, further moves go back to ordinary hovering.
  if (pressed_.get() == view) pressed_ = nullptr;
  // The focus key stays: a rebuilt page finds its control again.
  if (focused_.get() == view) focused_ = nullptr;
}

std::optional<QRect> Host::shown_pixels(const View* view) const {
  const View* top = view;
  while (top->parent_ != nullptr) top = top->parent_;
  // place() would answer for a view in another host as well, so membership in this tree is checked
  // first.
  if (top != root_) return std::nullopt;
  std::optional<Walk::Place> at = Walk::place(view);
  if (!at) return std::nullopt;
  return at->visible;
}

View* Host::item_at(QPointF at) const {
  if (root_ == nullptr) return nullptr;
  Rect f = root_->frame_;
  return Walk::hit(root_, QRectF(f.x, height() - f.y - f.height, f.width, f.height), rect(), at);
}

void Host::paintEvent(QPaintEvent* event) {
  if (root_ == nullptr) return;
  QPainter painter(this);
  Rect f = root_->frame_;
  // Clipping to the event's rectangle skips every subtree outside the damaged area. The focus ring
  // comes afterwards, on top of all views.
  Walk::paint(painter, root_, QRectF(f.x, height() - f.y - f.height, f.width, f.height), event->rect());
  paint_focus_ring(painter);
}

void Host::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Frames count from the bottom, so a new height moves widgets even when no frame changed: a root
  // 40 high at y = 0 moves from top 60 to top 80 when the host grows from 100 to 120.
  layout_embedded();
}

bool Host::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // Tool tips come from decoration too (an info symbol): transparent views count here.
    View* under = nullptr;
    if (root_ != nullptr) {
      Rect f = root_->frame_;
      under = Walk::hit(root_, QRectF(f.x, height() - f.y - f.height, f.width, f.height), rect(), help->pos(), true);
    }
    // The nearest view upward with a text supplies the tip, and its rectangle tells Qt to hide the
    // tip once the pointer leaves it.
    for (View* v = under; v != nullptr; v = v->parent_) {
      if (!v->tool_tip().empty()) {
        QToolTip::showText(help->globalPos(), QString::fromStdString(v->tool_tip()), this,
                           v->rect_in_host().toAlignedRect());
        return true;
      }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  // Entering hovers at once, without waiting for the first move.
  if (event->type() == QEvent::Enter) {
    auto* enter = static_cast<QEnterEvent*>(event);
    hover_at(enter->position());
  }
  return QWidget::event(event);
}

// Compares the old and new paths from the root and notifies only where they differ. Going from A,
// B, C to A, B, D shares two views, so C is exited and D entered while A and B hear nothing.
void Host::hover_at(std::optional<QPointF> at) {
  std::vector<View*> now;
  if (at) {
    for (View* v = item_at(*at); v != nullptr; v = v->parent_) now.push_back(v);
    std::reverse(now.begin(), now.end());
  }
  std::size_t same = 0;
  while (same < now.size() && same < hovered_.size() && hovered_[same].get() == now[same]) ++same;
  // Left: innermost first. Entered: outermost first. Either may change the tree.
  std::vector<ItemPtr<View>> left(hovered_.begin() + std::ptrdiff_t(same), hovered_.end());
  std::vector<ItemPtr<View>> entered(now.begin() + std::ptrdiff_t(same), now.end());
  // Stored before any handler runs, so a handler that leads back into hover_at compares against
  // the new path.
  hovered_.assign(now.begin(), now.end());
  for (auto it = left.rbegin(); it != left.rend(); ++it) {
    View* v = it->get();
    if (v == nullptr || !v->tracks_hover_) continue;
    v->hovered_ = false;
    v->mouse_exited();
  }
  for (auto& p : entered) {
    View* v = p.get();
    if (v == nullptr || !v->tracks_hover_) continue;
    v->hovered_ = true;
    v->mouse_entered();
  }
}

void Host::clear_hover() { hover_at(std::nullopt); }

void Host::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // While a press is held the hovered views stay as they are; the release works them out again.
  if (pressed_.isNull()) clear_hover();
}

void Host::move_pointer(QPointF at) {
  QMouseEvent move(QEvent::MouseMove, at, mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  mouseMoveEvent(&move);
}

// Paints before returning, whereas repaint_rect only schedules an update.
void Host::paint_now(const QRectF& r) { repaint(pixels_of(r)); }

void Host::mouseMoveEvent(QMouseEvent* event) {
  QPointF at = event->position();
  // The view that took the press gets all moves until release, even outside its frame, and
  // hovering stands still meanwhile.
  if (View* p = pressed_.get()) {
    if (p->tracks_moves_) p->mouse_moved(p->from_host(at));
    return;
  }
  hover_at(at);
  // Moves go to the view under the pointer and on up while each view tracks them.
  std::vector<ItemPtr<View>> chain(hovered_.rbegin(), hovered_.rend());
  for (auto& p : chain) {
    View* v = p.get();
    // The first view that does not track moves ends the chain, even if one further up does.
    if (v == nullptr || !v->tracks_moves_) break;
    v->mouse_moved(v->from_host(at));
  }
}

void Host::mousePressEvent(QMouseEvent* event) {
  // The pointer took over: the focus ring goes until the keyboard asks again.
  if (!focus_key_.empty()) set_focus(nullptr);
  QPointF at = event->position();
  Event e = event_of(event);
  ItemPtr<View> v = item_at(at);
  while (View* view = v.get()) {
    // The parent is read before the handler runs, because the handler may destroy the view.
    ItemPtr<View> up = view->parent_;
    if (view->mouse_down(view->from_host(at), e)) {
      pressed_ = v;
      event->accept();
      return;
    }
    v = up;
  }
  // Nothing took it: the widget's own handling (a popup closes on a press outside it).
  QWidget::mousePressEvent(event);
}

void Host::mouseReleaseEvent(QMouseEvent* event) {
  QPointF at = event->position();
  ItemPtr<View> p = pressed_;
  // Cleared only when the last button is up: with left and right both held, releasing one keeps
  // the view pressed for the other. The copy above still delivers this release.
  if (event->buttons() == Qt::NoButton) pressed_ = nullptr;
  if (View* view = p.get()) {
    Event e{false, bool(event->modifiers() & Qt::ControlModifier)};
    view->mouse_up(view->from_host(at), event->button() == Qt::LeftButton, e);
  }
  // Done after mouse_up, which may have changed what lies under the pointer.
  if (pressed_.isNull() && rect().contains(at.toPoint())) hover_at(at);
}

void Host::keyPressEvent(QKeyEvent* event) {
  // The focused view first (Space on a check box), then the first shown view that takes the key
  // (a button's key equivalent).
  if (View* f = focused_.get(); f != nullptr && f->visible_to(root_) && f->focused_key(event->keyCombination())) {
    event->accept();
    return;
  }
  // Goes from parent to children in order and skips hidden subtrees. If two siblings answer to the
  // same key, the earlier one wins, the reverse of hit testing.
  auto take = [&](auto& self, View* v) -> bool {
    if (v->hidden_) return false;
    if (v->key_pressed(event->keyCombination())) return true;
    // A view that declines leaves the tree as it was: iterating on is safe.
    for (View* c : v->children_)
      if (self(self, c)) return true;
    return false;
  };
  if (root_ != nullptr && take(take, root_)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Host::wheelEvent(QWheelEvent* event) {
  ItemPtr<View> v = item_at(event->position());
  while (View* view = v.get()) {
    ItemPtr<View> up = view->parent_;
    if (view->wheel(this, event)) {
      event->accept();
      return;
    }
    v = up;
  }
  // Left unaccepted, the wheel turn goes on to the parent widget.
  event->ignore();
}

// Hands the tree back undeleted, and the caller owns it from then on; set_root(nullptr) would
// delete it.
View* Host::take_root() {
  View* root = root_;
  if (root == nullptr) return nullptr;
  for (View* v : embedded_) {
    v->embedded_->hide();
    v->embedded_->setParent(nullptr);
  }
  embedded_.clear();
  clear_hover();
  pressed_ = nullptr;
  root->host_ = nullptr;
  root_ = nullptr;
  update();
  return root;
}

QImage render_view(View* view, double scale, bool children) {
  QRectF exact = view->rect_in_host();
  QRect pixels = pixels_of(exact);
  QImage image(pixels.size() * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  Host* host = view->host();
  // A whole tree is rendered through a host, so that embedded widgets are drawn too; a root
  // without one borrows a temporary host.
  if (children && view->parent() == nullptr) {
    if (host != nullptr) {
      host->render(&image, QPoint(), QRegion(pixels));
      return image;
    }
    Host own;
    own.resize(pixels.size());
    own.set_root(view);
    own.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Taken back before `own` is destroyed, because the destructor deletes the root it still
    // holds.
    own.take_root();
    return image;
  }
  QPainter painter(&image);
  // Moves the view's top-left pixel to the image's origin, since the walk draws in host
  // coordinates.
  painter.translate(-pixels.topLeft());
  if (children) {
    Walk::paint(painter, view, exact, pixels);
  } else {
    painter.setClipRect(pixels);
    Walk::paint_self(painter, view, exact, pixels);
  }
  return image;
}

}  // namespace druvo::platform
