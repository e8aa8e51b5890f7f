/*
 * Lets a benchmark drive the real surfaces and rows. Hover steps work on indices into a list that
 * collect_hover fills, so it must run first, and again whenever the page's views are replaced. The
 * change calls report whether a live patch was applied, with no fallback refresh.
 */
#include "app/ui/shell/bench_view.h"

#include <QApplication>

#include "app/platform/application.h"
#include "app/platform/host.h"
#include "app/ui/kit/hover_row.h"
#include "app/ui/scan/live.h"
#include "app/ui/shell/app_view.h"
#include "app/ui/shell/surface.h"

namespace druvo::ui {

void collect_hover(platform::View* view, std::vector<platform::View*>& list) {
  if (view == nullptr) return;
  if (dynamic_cast<HoverRow*>(view) != nullptr) list.push_back(view);
  for (platform::View* child : view->children()) collect_hover(child, list);
}

void BenchView::refresh() { surface::refresh(); }
void BenchView::refresh_status() { view_.status_refresh(); }
bool BenchView::popover_shown() { return popover::shown(); }
void BenchView::show_popover() { popover::show(); }
void BenchView::close_popover() { popover::close(); }
void BenchView::toggle() { popover::toggle(); }

std::size_t BenchView::collect_hover() {
  rows_.clear();
  // The ui:: prefix is needed because the member of the same name hides the free function.
  ui::collect_hover(surface::content_view(), rows_);
  return rows_.size();
}

void BenchView::hover(std::size_t i, bool entered) {
  // Delivered as the pointer's events are, so the row's own handling runs.
  platform::View* row = rows_[i];
  platform::Host* host = row->host();
  if (host == nullptr) return;
  if (entered) {
    // One point inside the corner, so the position falls within the row: a row at (16, 100) gets
    // (17, 101).
    host->move_pointer(row->rect_in_host().topLeft() + QPointF(1, 1));
  } else {
    // Leaving is told to the host as a whole; the index only serves to find that host.
    host->pointer_left();
  }
}

void BenchView::paint_hover(std::size_t i, bool on, bool display_now) {
  // The cast holds because collect_hover stores nothing but HoverRow objects. This paints the
  // state directly, without pointer events.
  auto* row = static_cast<HoverRow*>(rows_[i]);
  row->paint_hover(on);
  if (display_now && row->host() != nullptr) row->host()->paint_now(row->rect_in_host());
}

bool BenchView::sizes_arrived(const std::vector<std::size_t>& indices) { return live::scan_changed(indices); }
bool BenchView::selection_changed() { return live::scan_changed(); }
bool BenchView::totals_changed() { return live::scan_changed(); }
bool BenchView::chrome_changed() { return live::scan_changed(); }
void BenchView::terminate() { platform::quit(); }

}  // namespace druvo::ui
