// The status item exported by the application itself over D-Bus, as the StatusNotifierItem
// protocol (org.kde.StatusNotifierItem) asks, with its menu as a com.canonical.dbusmenu object.
//
// Qt's own tray icon exports a square icon and the application's name only. Exporting the item
// ourselves adds what the hosts of GNOME (AppIndicator) and Ubuntu show beside an item: a text
// label (`XAyatanaLabel`), where the reclaimable total belongs. Used only where a host is
// registered with the watcher; elsewhere (XEmbed trays) Qt's QSystemTrayIcon stays.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace druvo::platform {

namespace sni {
class ItemAdaptor;
class MenuAdaptor;
}  // namespace sni

class StatusNotifier : public QObject {
  Q_OBJECT
 public:
  StatusNotifier();
  ~StatusNotifier() override;

  // Whether the session bus has a status notifier watcher with a host registered.
  static bool host_present();

  // Registers the item on the session bus and with the watcher (again whenever the watcher
  // comes back). False when the bus or the watcher refused.
  bool publish();
  bool published() const { return published_; }
  // The D-Bus name the item is published under.
  QString service() const { return service_; }

  void set_title(const QString& title);
  void set_tool_tip(const QString& tip);
  // The text shown beside the icon by hosts that show one; empty for none.
  void set_label(const QString& label);
  // The icon at several sizes, each square.
  void set_icons(const std::vector<QImage>& images);
  // The menu exported to the host; the item keeps a pointer, the caller keeps the menu alive.
  void set_menu(QMenu* menu);

  // A left click on the item, at a point of the screen; a request for the menu at a point.
  void on_activate(std::function<void(QPoint)> fn) { activate_ = std::move(fn); }
  void on_context_menu(std::function<void(QPoint)> fn) { context_menu_ = std::move(fn); }

  // What the item exports now (tests; the D-Bus properties read these).
  const QString& title() const { return title_; }
  const QString& tool_tip() const { return tool_tip_; }
  const QString& label() const { return label_; }
  const std::vector<QImage>& icons() const { return icons_; }
  QMenu* menu() const { return menu_; }

  // Called by the D-Bus adaptors.
  void activated(QPoint at);
  void context_menu_requested(QPoint at);

 private:
  bool register_with_watcher();

  QString service_;
  bool published_ = false;
  QString title_;
  QString tool_tip_;
  QString label_;
  std::vector<QImage> icons_;
  QMenu* menu_ = nullptr;
  sni::ItemAdaptor* item_adaptor_ = nullptr;
  sni::MenuAdaptor* menu_adaptor_ = nullptr;
  QObject* menu_object_ = nullptr;
  std::function<void(QPoint)> activate_;
  std::function<void(QPoint)> context_menu_;
};

}  // namespace druvo::platform
