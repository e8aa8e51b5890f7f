#include "app/ui/kit/scrolling.h"

#include <algorithm>

namespace druvo::ui::scrolling {
namespace {

// Main-thread slots: SCROLL and SCROLL_TOP.
platform::ItemPtr<platform::ScrollView> SCROLL;
double SCROLL_TOP = 0;

}  // namespace

platform::ScrollView* scroll_document_view(platform::View* parent, platform::Rect frame, double content_height) {
  auto* view = new platform::ScrollView(parent, frame, content_height);
  view->scroll_to_distance_from_top(SCROLL_TOP);
  view->show();
  SCROLL = view;
  // Only a laid-out view knows its position: a hidden one keeps the remembered distance.
  view->on_scrolled([view] {
    if (SCROLL == view && view->visible()) SCROLL_TOP = std::max(view->distance_from_top(), 0.0);
  });
  return view;
}

void remember_scroll() {
  if (SCROLL.isNull() || !SCROLL->visible()) return;
  SCROLL_TOP = std::max(SCROLL->distance_from_top(), 0.0);
}

void reset_scroll_top() {
  SCROLL_TOP = 0;
  // The rebuild that follows shows another page: the old page's position must not be
  // remembered over the reset.
  SCROLL = nullptr;
}
double scroll_top() { return SCROLL_TOP; }
platform::ScrollView* main_scroll() { return SCROLL.data(); }

}  // namespace druvo::ui::scrolling
