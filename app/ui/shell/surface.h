// Where the application's content is shown: the popover under the tray item, or the window.
// Whatever the surface, the content is one view tree built from the state for the current page
// (scan, clean, done, settings); `surface::refresh` rebuilds it whole, the live patches (live.h)
// update it in place.
#pragma once

#include <optional>

#include "app/logic/dispatcher.h"
#include "app/logic/state.h"
#include "app/platform/surfaces.h"
#include "app/platform/tray.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/window_slot.h"

namespace druvo::ui {

namespace popover {
// Wires the tray item to the handler ("togglePopover:" on left and right presses, tool tip
// "Druvo"), makes the popover, refreshes the surface once and shows the item.
void attach(platform::StatusItem& item);
// Makes the popover once.
platform::Popover& ensure_popover();
// Shows the popover under the item (an automatic clean is asked to stop first).
void show();
// Closes it and stops the discovery sweep.
void close();
// The tray click: brings the window forward when it is open, else closes or opens the popover.
void toggle();
bool shown();
}  // namespace popover

namespace window {
// What it is and whether it is shown: ui/kit/window_slot.h, where the pages can ask too.
// Opens the window (960 × 640 at first, never smaller than 820 × 580), or brings it forward.
void open();
// Brings the open window forward and gives it the keyboard.
void focus();
// Hides the window (its close button and Ctrl+W): the next refresh goes to the popover.
void hide();
// The window's content size, or nothing before the window exists.
std::optional<layout::Size> content_size();
}  // namespace window

namespace surface {

struct Built {
  platform::View* view = nullptr;
  double height = 0;
};

// Rebuilds the content of whichever surface is in use. A refresh asked for during a refresh
// is dropped: the running one already reads the newest state.
void refresh();
// The view tree and its height for the state, on the page the state shows. Call under the
// state, with layout::window() set for a window build.
Built build_for_state(const app::AppState& state);
// The content view of the surface in use, if any.
platform::View* content_view();
// Whether the current tree can be patched instead of rebuilt: built for the same surface, the
// same appearance, on the scan page the same scanning flag and the same visible rows.
bool content_ready();
// True while the popover or the window is shown.
bool is_open();

}  // namespace surface

}  // namespace druvo::ui
