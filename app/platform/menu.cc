#include "app/platform/menu.h"

#include <QAction>
#include <QKeySequence>

#include "app/platform/commands.h"

namespace druvo::platform {

Menu::Menu() : menu_(new QMenu) {
  menu_->setAttribute(Qt::WA_DeleteOnClose, false);
}

Menu::~Menu() {
  // The menu may still be open when its owner lets go of it; close it before it goes.
  menu_->close();
  menu_->deleteLater();
}

void Menu::add_item(const std::string& title, const std::string& command, const std::string& key) {
  QAction* action = menu_->addAction(QString::fromStdString(title));
  if (!key.empty()) {
    action->setShortcut(QKeySequence(Qt::CTRL | QKeySequence(QString::fromStdString(key).toUpper())[0].key()));
    action->setShortcutVisibleInContextMenu(true);
  }
  QObject::connect(action, &QAction::triggered, [command] { send(command); });
}

void Menu::add_separator() { menu_->addSeparator(); }

void Menu::pop_up(QPoint screen_point) { menu_->popup(screen_point); }

}  // namespace druvo::platform
