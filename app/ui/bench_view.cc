/*
 * Drives the running views for a bench: calls go straight to the popover, the surface, the app
 * view or the platform, and results come back unchanged. The hover calls have no effect, and
 * chrome_changed reports false whatever happened.
 */
#include "app/ui/bench_view.h"

#include <QWidget>

#include "app/platform/application.h"
#include "app/ui/app_view.h"
#include "app/ui/surface.h"

namespace druvo::ui {

void collect_hover(QWidget* view, std::vector<QWidget*>& list) {
  if (view == nullptr) return;
  // No view of the pages is hoverable yet.
  (void)list;
}

void BenchView::refresh() { surface::refresh(); }
void BenchView::refresh_status() { view_.status_refresh(); }
bool BenchView::popover_shown() { return popover::shown(); }
void BenchView::show_popover() { popover::show(); }
void BenchView::close_popover() { popover::close(); }
void BenchView::toggle() { popover::toggle(); }

// Clears first, so a second call can't count rows of an earlier page. The ui:: prefix is needed
// because this method hides the free function of the same name.
std::size_t BenchView::collect_hover() {
  rows_.clear();
  ui::collect_hover(surface::content_view(), rows_);
  return rows_.size();
}

void BenchView::hover(std::size_t, bool) {}
void BenchView::paint_hover(std::size_t, bool, bool) {}

bool BenchView::sizes_arrived(const std::vector<std::size_t>& indices) { return view_.sizes_arrived(indices); }
bool BenchView::selection_changed() { return view_.selection_changed(); }
bool BenchView::totals_changed() { return view_.totals_changed(); }
bool BenchView::chrome_changed() { return false; }
void BenchView::terminate() { platform::quit(); }

}  // namespace druvo::ui
