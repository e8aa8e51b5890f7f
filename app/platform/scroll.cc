/*
 * Shows a document taller than its frame by moving it inside a viewport. The scroll bar's integer
 * value is the only record of the position: wheel turns, drags and program calls all change the
 * bar, and its valueChanged signal moves the document and then tells the listener. Changes of size
 * or content go through fit(), which sets the bar's range anew.
 */
#include "app/platform/scroll.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace druvo::platform {

ScrollView::ScrollView(View* parent, Rect frame, double content_height)
    : View(parent, frame), content_height_(content_height) {
  viewport_ = new View(this, {0, 0, frame.width, frame.height});
  document_ = new View(viewport_, {0, 0, frame.width, std::max(content_height, frame.height)});
  bar_view_ = new View(this, {0, 0, 0, frame.height});
  bar_ = new QScrollBar(Qt::Vertical);
  // A wheel turn the bar cannot use stays with it, as it does inside a scroll area.
  bar_->setAttribute(Qt::WA_NoMousePropagation);
  bar_->setSingleStep(20);
  bar_view_->embed(bar_);
  QObject::connect(bar_, &QScrollBar::valueChanged, bar_, [this] {
    place_document();
    if (scrolled_) scrolled_();
  });
  fit();
}

void ScrollView::frame_changed() {
  if (viewport_ != nullptr) fit();
}

void ScrollView::fit() {
  Rect f = frame();
  // With content 500 and a frame of 300 the bar ranges over 0 to 200; with content 200 the
  // document is stretched to 300, the range is 0 and the bar hides.
  double h = std::max(content_height_, f.height);
  document_->set_frame({0, document_->frame().y, f.width, h});
  int max = std::max(0, int(std::lround(h - f.height)));
  bool bar = max > 0 && bar_allowed_;
  double bar_width = bar ? bar_->sizeHint().width() : 0;
  bar_view_->set_frame({f.width - bar_width, 0, bar_width, f.height});
  bar_view_->set_visible(bar);
  viewport_->set_frame({0, 0, f.width - bar_width, f.height});
  bar_->setPageStep(std::max(1, int(f.height)));
  bar_->setRange(0, max);
  // Needed even when setRange leaves the value alone, because then no valueChanged arrives to move
  // the document.
  place_document();
}

void ScrollView::place_document() {
  // The document's top sits `distance` above the visible area's top.
  Rect d = document_->frame();
  // Because y grows upward, a 500-point document in a 300-point frame has y = -200 at distance 0
  // and y = 0 at distance 200.
  document_->set_frame({0, frame().height - d.height + distance_from_top(), d.width, d.height});
}

void ScrollView::allow_scroll_bar(bool on) {
  bar_allowed_ = on;
  fit();
}

double ScrollView::max_distance_from_top() const {
  return std::max(document_height() - visible_height(), 0.0);
}

double ScrollView::distance_from_top() const { return bar_->value(); }

void ScrollView::scroll_to_distance_from_top(double distance) {
  double d = std::clamp(distance, 0.0, max_distance_from_top());
  bar_->setValue(int(std::lround(d)));
}

void ScrollView::set_content_height(double content_height) {
  double keep = distance_from_top();
  content_height_ = content_height;
  fit();
  scroll_to_distance_from_top(keep);
}

bool ScrollView::wheel(QWidget*, QWheelEvent* event) {
  if (pass_at_edges_) {
    int dy = event->angleDelta().y();
    double d = distance_from_top();
    // Half a point of tolerance covers the bar's rounding: a largest distance of 100.4 is reached
    // at bar value 100.
    if ((dy > 0 && d <= 0.5) || (dy < 0 && max_distance_from_top() - d <= 0.5)) return false;
  }
  QWheelEvent copy(QPointF(), event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                   event->modifiers(), event->phase(), event->inverted(), event->source());
  QCoreApplication::sendEvent(bar_, &copy);
  return true;
}

}  // namespace druvo::platform
