// The status item's menu: "Open Druvo Window", a separator, "Quit Druvo". A right click, or a
// click with Control held, opens it; a plain click opens the popover instead.
#pragma once

#include <string>

#include "app/platform/menu.h"
#include "app/platform/tray.h"

namespace druvo::ui::status_menu {

// True when the command being handled was caused by a right button press or a press with
// Control held; false when no mouse event caused it.
bool requested();

// Builds the menu and opens it under the item. Nothing happens without a command handler.
void show(const platform::StatusItem& item);

// One item sending `command` to the handler, with its key equivalent.
void item(platform::Menu& menu, const std::string& title, const std::string& command, const std::string& key);

// Hands the menu to the item's host where the host shows it itself (StatusNotifierItem: a right
// click there never reaches the application); the same items, commands and key equivalents.
void export_to(platform::StatusItem& item);

// Builds the menu's items into `menu` (exposed so tests can inspect it).
void build(platform::Menu& menu);

}  // namespace druvo::ui::status_menu
