#include "app/ui/tray/status_menu.h"

#include <utility>

#include "app/platform/commands.h"

namespace druvo::ui::status_menu {
namespace {

// The menu stays alive while it is open; the next show replaces it. Never destroyed at exit:
// the application object may already be gone then.
platform::Menu*& open_menu() {
  static platform::Menu* STATUS_MENU = nullptr;
  return STATUS_MENU;
}

// The menu handed to a StatusNotifierItem host, made once.
platform::Menu*& exported_menu() {
  static platform::Menu* EXPORTED_MENU = nullptr;
  return EXPORTED_MENU;
}

}  // namespace

bool requested() {
  std::optional<platform::Event> event = platform::current_event();
  return event && (event->right_button || event->control);
}

void item(platform::Menu& menu, const std::string& title, const std::string& command, const std::string& key) {
  menu.add_item(title, command, key);
}

void build(platform::Menu& menu) {
  // Named for window tools and assistive technology; a popup menu shows no title.
  menu.qmenu()->setWindowTitle("Druvo Menu");
  item(menu, "Open Druvo Window", "openWindow:", "o");
  menu.add_separator();
  item(menu, "Quit Druvo", "quit:", "q");
}

void show(const platform::StatusItem& status_item) {
  if (platform::handler() == nullptr) return;
  auto* menu = new platform::Menu;
  build(*menu);
  status_item.pop_up_menu(*menu);
  delete std::exchange(open_menu(), menu);
}

}  // namespace druvo::ui::status_menu

namespace druvo::ui::status_menu {

void export_to(platform::StatusItem& status_item) {
  if (exported_menu() == nullptr) {
    exported_menu() = new platform::Menu;
    build(*exported_menu());
  }
  status_item.set_menu(*exported_menu());
}

}  // namespace druvo::ui::status_menu
