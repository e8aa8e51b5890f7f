/*
 * Forwards the views' login item calls to autostart, where a failed Status becomes its error text
 * and success becomes nothing, and their update calls to the optional updater. Without an updater
 * the queries answer false and the commands do nothing.
 */
#include "app/start/login_and_updates.h"

#include "app/start/autostart.h"

namespace druvo::startup {

bool SystemLoginAndUpdates::login_item_enabled() { return autostart::is_enabled(); }

std::optional<std::string> SystemLoginAndUpdates::set_login_item(bool enabled) {
  Status s = autostart::set_enabled(enabled);
  if (s.ok()) return std::nullopt;
  return s.error();
}

bool SystemLoginAndUpdates::has_updater() { return updater_.has_value(); }
bool SystemLoginAndUpdates::automatic_update_checks() { return updater_ && updater_->automatic_checks(); }

void SystemLoginAndUpdates::set_automatic_update_checks(bool on) {
  if (updater_) updater_->set_automatic_checks(on);
}

void SystemLoginAndUpdates::check_for_updates_now() {
  if (updater_) updater_->check_now();
}

}  // namespace druvo::startup
