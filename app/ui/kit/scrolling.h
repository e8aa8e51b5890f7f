// The main scroll view of the current page and the scroll distance it keeps across rebuilds:
// a rebuild of the same page opens where the user left it; a page change starts at the top.
#pragma once

#include "app/platform/scroll.h"

namespace druvo::ui::scrolling {

// A scroll view at `frame` in `parent` whose document is `content_height` high (at least the
// frame's height), scrolled to the remembered distance from the top; it becomes the main
// scroll view (SCROLL).
platform::ScrollView* scroll_document_view(platform::View* parent, platform::Rect frame, double content_height);

// Stores the main scroll view's distance from the top in SCROLL_TOP.
void remember_scroll();
// SCROLL_TOP back to 0 (a page change).
void reset_scroll_top();
double scroll_top();
// The main scroll view of the current tree, if any.
platform::ScrollView* main_scroll();

}  // namespace druvo::ui::scrolling
