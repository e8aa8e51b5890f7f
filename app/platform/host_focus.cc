// Keyboard focus of a surface: which painted view has it, the order Tab visits them in, the ring
// that shows it, and keeping it across a rebuild of the page.
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/platform/host.h"
#include "app/platform/scroll.h"

namespace druvo::platform {
namespace {

constexpr double RING_WIDTH = 2;
constexpr double RING_GAP = 1;    // between the view and the ring
constexpr double SIGHT_MARGIN = 8;  // kept between a focused view and the edge it was scrolled to

void collect(View* v, std::vector<View*>& out) {
  if (v->is_hidden()) return;
  if (v->focusable()) out.push_back(v);
  for (View* c : v->children()) collect(c, out);
}

View* find_key(View* v, const std::string& key) {
  if (v->is_hidden()) return nullptr;
  if (v->focusable() && v->focus_key() == key) return v;
  for (View* c : v->children())
    if (View* found = find_key(c, key)) return found;
  return nullptr;
}

}  // namespace

std::vector<View*> Host::focus_chain() const {
  std::vector<View*> out;
  if (root_ == nullptr) return out;
  collect(root_, out);
  // Reading order on the surface; views on one line (tops within two points) left to right.
  std::stable_sort(out.begin(), out.end(), [](const View* a, const View* b) {
    QRectF ra = a->rect_in_host(), rb = b->rect_in_host();
    if (std::abs(ra.top() - rb.top()) > 2) return ra.top() < rb.top();
    return ra.left() < rb.left();
  });
  return out;
}

View* Host::find_focus_key(const std::string& key) const { return root_ != nullptr ? find_key(root_, key) : nullptr; }

void Host::set_focus(View* view) {
  if (View* old = focused_.get()) repaint_rect(focus_ring_rect(old));
  focused_ = view;
  focus_key_ = view != nullptr ? view->focus_key() : std::string();
  if (view == nullptr) return;
  scroll_into_sight(view);
  // An embedded widget (the slider) takes the keys itself; a painted view gets them through us.
  if (QWidget* w = view->embedded(); w != nullptr && w->isVisible()) {
    w->setFocus(Qt::TabFocusReason);
  } else {
    setFocus(Qt::TabFocusReason);
  }
  repaint_rect(focus_ring_rect(view));
  accessibility_focus_moved(this, view);
}

bool Host::move_focus(bool forward) {
  std::vector<View*> chain = focus_chain();
  if (chain.empty()) return false;
  auto at = std::find(chain.begin(), chain.end(), focused_.get());
  std::size_t n = chain.size();
  std::size_t next;
  if (at == chain.end()) {
    next = forward ? 0 : n - 1;
  } else {
    std::size_t i = std::size_t(at - chain.begin());
    next = forward ? (i + 1) % n : (i + n - 1) % n;
  }
  set_focus(chain[next]);
  return true;
}

bool Host::focusNextPrevChild(bool next) { return move_focus(next) || QWidget::focusNextPrevChild(next); }

void Host::restore_focus() {
  focused_ = nullptr;
  if (focus_key_.empty() || root_ == nullptr) return;
  if (View* again = find_focus_key(focus_key_)) {
    focused_ = again;
    if (QWidget* w = again->embedded()) w->setFocus(Qt::OtherFocusReason);
  }
}

void Host::scroll_into_sight(View* view) {
  for (View* up = view->parent(); up != nullptr; up = up->parent()) {
    auto* scroll = dynamic_cast<ScrollView*>(up);
    if (scroll == nullptr) continue;
    // The view's top and bottom measured from the document's top.
    double bottom_up = 0;
    for (const View* v = view; v != nullptr && v != scroll->document(); v = v->parent()) bottom_up += v->frame().y;
    double top_down = scroll->document_height() - bottom_up - view->frame().height;
    double bottom_down = top_down + view->frame().height;
    double shown = scroll->distance_from_top();
    if (top_down < shown) {
      scroll->scroll_to_distance_from_top(top_down - SIGHT_MARGIN);
    } else if (bottom_down > shown + scroll->visible_height()) {
      scroll->scroll_to_distance_from_top(bottom_down - scroll->visible_height() + SIGHT_MARGIN);
    }
    view = scroll;  // an outer scroll view brings the inner one into sight too
  }
}

QRectF Host::focus_ring_rect(const View* view) const {
  double out = RING_GAP + RING_WIDTH;
  return view->rect_in_host().adjusted(-out, -out, out, out);
}

void Host::paint_focus_ring(QPainter& painter) {
  View* f = focused_.get();
  if (f == nullptr || !f->visible_to(root_)) return;
  QRectF ring = f->rect_in_host().adjusted(-RING_GAP - RING_WIDTH / 2, -RING_GAP - RING_WIDTH / 2,
                                           RING_GAP + RING_WIDTH / 2, RING_GAP + RING_WIDTH / 2);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Highlight), RING_WIDTH));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(ring, 4, 4);
  painter.restore();
}

}  // namespace druvo::platform
