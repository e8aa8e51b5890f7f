// Popup menus whose items send commands to the one handler.
#pragma once

#include <QMenu>
#include <QPoint>
#include <string>

namespace druvo::platform {

class Menu {
 public:
  Menu();
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // An item sending `command` (empty sender) when chosen; `key` is its one-character key
  // equivalent, shown and answered with the Control modifier (the Command key's counterpart).
  void add_item(const std::string& title, const std::string& command, const std::string& key);
  void add_separator();
  // Shows the menu with its top-left at `screen_point` (pixels of the virtual desktop) and
  // returns at once; the chosen item's command is sent from the event loop.
  void pop_up(QPoint screen_point);

  QMenu* qmenu() const { return menu_; }

 private:
  QMenu* menu_;
};

}  // namespace druvo::platform
