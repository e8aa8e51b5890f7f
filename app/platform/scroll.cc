#include "app/platform/scroll.h"

#include <QPalette>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace druvo::platform {

ScrollView::ScrollView(QWidget* parent, Rect frame, double content_height)
    : QScrollArea(parent), content_height_(content_height) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(false);
  // No background: the page below shows through.
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setStyleSheet("QScrollArea { background: transparent; }");
  QPalette clear = viewport()->palette();
  clear.setColor(QPalette::Window, Qt::transparent);
  clear.setColor(QPalette::Base, Qt::transparent);
  viewport()->setPalette(clear);
  document_ = new View(nullptr, {0, 0, frame.width, std::max(content_height, frame.height)});
  keep_position_managed(document_);
  setWidget(document_);
  // setWidget turns the document's background on: the page below must show through.
  document_->setAutoFillBackground(false);
  platform::set_frame(this, frame);
  fit_document();
  // The scroll bar shows only while there is something to scroll to.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    setVerticalScrollBarPolicy(max > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (scrolled_) scrolled_();
  });
}

void ScrollView::fit_document() {
  Rect f = frame_of(this);
  double h = std::max(content_height_, f.height);
  // The document is a top-level child of the scroll area's viewport: give it its size only.
  document_->set_frame({0, 0, f.width, h});
}

double ScrollView::document_height() const { return frame_of(document_).height; }

double ScrollView::visible_height() const {
  // Before the first layout the viewport has no size yet; the frame is what will be visible.
  return isVisible() ? viewport()->height() : frame_of(this).height;
}

double ScrollView::max_distance_from_top() const {
  return std::max(document_height() - visible_height(), 0.0);
}

double ScrollView::distance_from_top() const { return verticalScrollBar()->value(); }

void ScrollView::scroll_to_distance_from_top(double distance) {
  // Until the view is shown its scroll range is not known yet: keep the wish and apply it again.
  if (!isVisible()) wanted_ = distance;
  double d = std::clamp(distance, 0.0, max_distance_from_top());
  verticalScrollBar()->setValue(int(std::lround(d)));
}

void ScrollView::set_content_height(double content_height) {
  double keep = distance_from_top();
  content_height_ = content_height;
  fit_document();
  scroll_to_distance_from_top(keep);
}

void ScrollView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  fit_document();
  if (wanted_) scroll_to_distance_from_top(*wanted_);
}

void ScrollView::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  if (wanted_) {
    double d = *wanted_;
    wanted_.reset();
    scroll_to_distance_from_top(d);
  }
}

void ScrollView::wheelEvent(QWheelEvent* event) {
  if (pass_at_edges_) {
    int dy = event->angleDelta().y();
    bool toward_top = dy > 0;
    bool toward_bottom = dy < 0;
    double d = distance_from_top();
    if ((toward_top && d <= 0.5) || (toward_bottom && max_distance_from_top() - d <= 0.5)) {
      event->ignore();  // the enclosing scroll view gets it
      return;
    }
  }
  QScrollArea::wheelEvent(event);
  event->accept();
}

}  // namespace druvo::platform
