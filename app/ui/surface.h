// Where the application's content is shown: the popover under the tray item, or the window.
// For now both show an empty page (the sheet with the brand stripe); the scan, clean, done and
// settings pages are built into the same surfaces.
#pragma once

#include "app/platform/tray.h"

namespace druvo::ui {

namespace popover {
// Wires the tray item to the handler ("togglePopover:" on left and right presses, tool tip
// "Druvo"), makes the popover, refreshes the surface once and shows the item.
void attach(platform::StatusItem& item);
void toggle();
void show();
void close();
bool shown();
}  // namespace popover

namespace window {
// Opens the window, or brings it forward when it is open.
void open();
bool visible();
}  // namespace window

namespace surface {
// Rebuilds the content of whichever surface is in use.
void refresh();
// True while the popover or the window is shown.
bool is_open();
// The view showing the content now: the window's when it is visible, else the popover's.
QWidget* content_view();
}  // namespace surface

}  // namespace druvo::ui
