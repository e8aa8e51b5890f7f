// A scroll view with a document view: vertical scrolling only, no border, no background, the
// scroll bar shown only while needed. The document view is a View whose children are placed by
// frames like any other; its height is the content height (at least the visible height).
//
// The scroll view is an item like any view: the document is painted by the surface's host, only
// where it meets the visible area, and moves as one when scrolled. The scroll bar is a real
// scroll bar (something a person drags), embedded at the right edge while there is something to
// scroll to; the visible area then narrows by its width.
//
// Positions are given as the distance from the top of the document to the top of the visible
// area, which is what survives a rebuild when the content height changes.
#pragma once

#include <functional>

#include "app/platform/view.h"

class QScrollBar;

namespace druvo::platform {

class ScrollView : public View {
 public:
  // A scroll view at `frame` whose document is frame.width × max(content_height, frame.height).
  ScrollView(View* parent, Rect frame, double content_height);

  View* document() const { return document_; }
  double document_height() const { return document_->frame().height; }
  double visible_height() const { return frame().height; }
  // The largest distance from the top the content allows.
  double max_distance_from_top() const;
  double distance_from_top() const;
  // Scrolls so that the visible area starts `distance` points below the document's top,
  // clamped to what the content allows.
  void scroll_to_distance_from_top(double distance);
  // Changes the content height, keeping the distance from the top where possible.
  void set_content_height(double content_height);

  // Called after every change of the scroll position, by the user or by the program.
  void on_scrolled(std::function<void()> fn) { scrolled_ = std::move(fn); }
  // When set, a wheel turn toward an edge the list already touches goes to the enclosing scroll
  // view instead of being swallowed (nested lists).
  void pass_wheel_at_edges(bool on) { pass_at_edges_ = on; }
  // Elastic over-scroll is not drawn here; kept for callers that turn it off explicitly.
  void set_vertical_elasticity(bool) {}

  QScrollBar* scroll_bar() const { return bar_; }
  // Whether the scroll bar may show at all (pictures of a page at rest show none).
  void allow_scroll_bar(bool on);

 protected:
  bool wheel(QWidget* host, QWheelEvent* event) override;
  void frame_changed() override;

 private:
  void fit();
  void place_document();

  View* viewport_ = nullptr;
  View* document_ = nullptr;
  View* bar_view_ = nullptr;
  QScrollBar* bar_ = nullptr;
  double content_height_;
  std::function<void()> scrolled_;
  bool pass_at_edges_ = false;
  bool bar_allowed_ = true;
};

}  // namespace druvo::platform
