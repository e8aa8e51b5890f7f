/*
 * Gives list rows their hover look and turns presses into row clicks. Pointer events and the
 * setters all end in paint_hover, which sets the highlight, the detail pair and the control from
 * one flag. Parts that only a hovered row needs can be left to a callback that runs on the first
 * hover.
 */
#include "app/ui/kit/hover_row.h"

#include "app/logic/actions.h"
#include "app/logic/tasks.h"
#include "app/logic/trace.h"
#include "app/platform/main_queue.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/widgets.h"

namespace druvo::ui {
namespace {

std::function<void(int)>& CLICK() {
  static std::function<void(int)> fn;
  return fn;
}

}  // namespace

HoverRow::HoverRow(platform::View* parent, platform::Rect frame, int tag, Rgb hover_colour)
    : View(parent, frame), tag_(tag) {
  set_name("DRUVOHoverRow");
  highlight_ = widgets::add_fill(this, hover_colour, {0, 0, frame.width, frame.height}, 1, 0);
  highlight_->hide();
  widgets::retrack(this, false);
}

void HoverRow::set_detail(platform::View* normal, platform::View* hovered) {
  detail_ = {normal, hovered};
  // The pointer may already be on the row, so the new parts are shown or hidden at once.
  paint_hover(hovered_now());
}

void HoverRow::show_on_hover(platform::View* control) {
  control_ = control;
  paint_hover(hovered_now());
}

void HoverRow::paint_hover(bool on) {
  if (on && make_) {
    // make may call set_detail or show_on_hover, which come back into paint_hover; with make_
    // already cleared they cannot run it a second time.
    auto make = std::move(make_);
    make_ = nullptr;
    make(this);
  }
  highlight_->set_visible(on);
  if (detail_.normal) detail_.normal->set_visible(!on);
  if (detail_.hovered) detail_.hovered->set_visible(on);
  if (control_) control_->set_visible(on);
}

void HoverRow::mouse_entered() {
  app::trace::Span span("hover-enter");
  paint_hover(true);
  // After this event: the ordering may rebuild the page under it.
  platform::post_to_main([] { app::tasks::pointer_moved(); });
}

void HoverRow::mouse_exited() {
  app::trace::Span span("hover-exit");
  paint_hover(false);
  // Captures nothing from the row, which may be gone when this runs.
  platform::post_to_main([] { app::tasks::pointer_moved(); });
}

bool HoverRow::mouse_down(platform::Point, const platform::Event& event) {
  if (event.right_button) return false;
  if (CLICK()) {
    CLICK()(tag_);
  } else {
    app::actions::row_clicked(tag_);
  }
  return true;
}

void HoverRow::set_click_handler(std::function<void(int)> fn) { CLICK() = std::move(fn); }

namespace hover_row {

HoverRow* hover_row(platform::View* parent, double y, double height, int tag, Rgb hover_colour) {
  auto* row = new HoverRow(parent, {0, y, layout::width(), height}, tag, hover_colour);
  row->show();
  return row;
}

}  // namespace hover_row
}  // namespace druvo::ui
