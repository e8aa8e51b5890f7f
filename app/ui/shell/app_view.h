// The presentation and desktop the application logic talks to, on the real surfaces: the popover
// and window with their live patches, the status item, the platform's dialogs and file manager,
// and the login item and updater that start-up hands in.
#pragma once

#include <optional>

#include "app/logic/presentation.h"
#include "app/platform/tray.h"

namespace druvo::ui {

class AppView : public app::Presentation, public app::Desktop {
 public:
  // The status item, login item and updater made at start-up; all live until the process ends.
  // Until then the desktop answers as without a login item or an updater.
  void attach(platform::StatusItem* item, app::LoginAndUpdates* system);

  void refresh() override;
  bool is_open() override;
  bool pointer_on_page() override;
  void changed(app::Change what, const std::vector<std::size_t>& arrived = {}) override;
  double lifts_left() override;
  void status_refresh() override;
  bool advance_discovery_sweep() override;
  void stop_discovery_sweep() override;
  void reset_scroll() override;
  void toggle_popover() override;
  void show_status_menu() override;
  void open_window() override;

  bool reduce_motion() override;
  bool reveal(const std::string& path) override;
  std::optional<std::filesystem::path> choose_folder(const std::vector<std::filesystem::path>& scan_dirs) override;
  std::optional<std::filesystem::path> choose_excluded_folder(const std::vector<std::string>& exclude_dirs) override;
  void alert(const std::string& message, const std::string& informative) override;
  bool confirm(const std::string& message, const std::string& informative, const std::string& accept) override;
  void quit() override;
  bool login_item_enabled() override;
  std::optional<std::string> set_login_item(bool enabled) override;
  bool has_updater() override;
  bool automatic_update_checks() override;
  void set_automatic_update_checks(bool on) override;
  void check_for_updates_now() override;

 private:
  platform::StatusItem* item_ = nullptr;
  app::LoginAndUpdates* system_ = nullptr;
};

}  // namespace druvo::ui
