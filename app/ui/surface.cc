/*
 * Puts one page on either of two surfaces, the popover under the tray item or the window, whose
 * pointers live in main-thread slots. An item has to be attached before the popover can be shown,
 * while the window is made by the first open and kept from then on. New content goes through
 * refresh, which checks at that moment whether the window is visible and otherwise falls back to
 * the popover.
 */
#include "app/ui/surface.h"

#include "app/platform/surfaces.h"
#include "app/trace.h"
#include "app/ui/theme.h"
#include "app/ui/widgets.h"

namespace druvo::ui {
namespace {

constexpr double POPOVER_WIDTH = 380;
constexpr double POPOVER_HEIGHT = 240;
constexpr double WINDOW_WIDTH = 960;
constexpr double WINDOW_HEIGHT = 640;

// Main-thread slots. Never destroyed: they may outlive the application object at exit.
platform::StatusItem* ITEM = nullptr;
platform::Popover* POPOVER = nullptr;
platform::Window* WINDOW = nullptr;

platform::View* empty_page(double width, double height) {
  Theme theme = Theme::for_app();
  platform::View* page = widgets::sheet_view(theme, width, height);
  widgets::label_stripe(page);
  return page;
}

}  // namespace

namespace popover {

void attach(platform::StatusItem& item) {
  // Only the address is kept, so the item has to outlive its use here.
  ITEM = &item;
  item.set_action("togglePopover:");
  item.set_tool_tip("Druvo");
  // Made before the refresh below, which skips a null popover; a second attach changes the item
  // but keeps the popover.
  if (POPOVER == nullptr) POPOVER = new platform::Popover;
  surface::refresh();
  item.show();
}

void show() {
  if (POPOVER == nullptr || ITEM == nullptr) return;
  app::trace::Span span("show");
  surface::refresh();
  POPOVER->show_under(*ITEM);
}

void close() {
  if (POPOVER != nullptr) POPOVER->close();
}

bool shown() { return POPOVER != nullptr && POPOVER->shown(); }

void toggle() {
  app::trace::Span span("toggle");
  if (shown()) {
    close();
  } else {
    show();
  }
}

}  // namespace popover

namespace window {

void open() {
  if (WINDOW == nullptr) {
    WINDOW = new platform::Window("Druvo");
    WINDOW->set_min_size(POPOVER_WIDTH, 320);
    WINDOW->resize(WINDOW_WIDTH, WINDOW_HEIGHT);
    WINDOW->center();
    // A page is built for one fixed width and height, so a new size needs a new page.
    WINDOW->on_resized([] { surface::refresh(); });
  }
  popover::close();
  surface::refresh();
  WINDOW->bring_forward();
}

bool visible() { return WINDOW != nullptr && WINDOW->visible(); }

}  // namespace window

namespace surface {

void refresh() {
  app::trace::Span span("refresh");
  if (window::visible()) {
    WINDOW->set_content(empty_page(WINDOW->width(), WINDOW->height()));
  } else if (POPOVER != nullptr) {
    POPOVER->set_content(empty_page(POPOVER_WIDTH, POPOVER_HEIGHT));
  }
}

bool is_open() { return popover::shown() || window::visible(); }

QWidget* content_view() {
  if (window::visible()) return WINDOW->content();
  return POPOVER != nullptr ? POPOVER->content() : nullptr;
}

}  // namespace surface
}  // namespace druvo::ui
