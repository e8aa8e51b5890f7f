// The login item and the updater as start-up makes them: the autostart file of this platform and
// the update framework, when one could be loaded. Handed to the views (ui::AppView::attach),
// which answer the desktop's questions about them without including start-up.
#pragma once

#include <optional>
#include <string>

#include "app/logic/presentation.h"
#include "app/start/updater.h"

namespace druvo::startup {

class SystemLoginAndUpdates final : public app::LoginAndUpdates {
 public:
  explicit SystemLoginAndUpdates(std::optional<Updater> updater) : updater_(std::move(updater)) {}

  bool login_item_enabled() override;
  std::optional<std::string> set_login_item(bool enabled) override;
  bool has_updater() override;
  bool automatic_update_checks() override;
  void set_automatic_update_checks(bool on) override;
  void check_for_updates_now() override;

 private:
  std::optional<Updater> updater_;
};

}  // namespace druvo::startup
