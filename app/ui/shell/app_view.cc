/*
 * Connects the application logic to the real surfaces and the desktop, mostly by forwarding each
 * call to the module that does the work. The class itself holds just two pointers, the status item
 * and the login and update system, which are null until attach. Calls that need one of them check
 * it first and do nothing or give a negative answer without it. Scan changes try a patch of the
 * live views before falling back to a full refresh.
 */
#include "app/ui/shell/app_view.h"


#include "app/logic/state.h"
#include "app/logic/trace.h"
#include "app/platform/appearance.h"
#include "app/platform/application.h"
#include "app/platform/dialogs.h"
#include "app/platform/reveal.h"
#include "app/ui/kit/group_scroll.h"
#include "app/ui/kit/motion.h"
#include "app/ui/kit/scrolling.h"
#include "app/ui/scan/live.h"
#include "app/ui/settings/settings_exclusions.h"
#include "app/ui/settings/settings_roots.h"
#include "app/ui/shell/surface.h"
#include "app/ui/tray/status.h"
#include "app/ui/tray/status_menu.h"

namespace druvo::ui {

// Keeps the pointers without owning them, so both objects must outlive their use here.
void AppView::attach(platform::StatusItem* item, app::LoginAndUpdates* system) {
  item_ = item;
  system_ = system;
}

void AppView::refresh() {
  surface::refresh();
  status_refresh();
}

bool AppView::is_open() { return surface::is_open(); }

// False when no surface is open or there is no page, so the pointer is tested only on a page that
// exists.
bool AppView::pointer_on_page() {
  platform::View* page = surface::content_view();
  return surface::is_open() && page != nullptr && page->under_pointer();
}

// Progress has its own patch and ignores the arrived indices; every other change goes to
// scan_changed with them. A false answer means the views could not be patched, and everything is
// redrawn. The status item is redrawn from here only in that fallback. The span lives to the end
// of the function, so it times the fallback too.
void AppView::changed(app::Change what, const std::vector<std::size_t>& arrived) {
  app::trace::Span span(app::change_name(what), arrived.size());
  bool patched = what == app::Change::Progress ? live::progress_changed() : live::scan_changed(arrived);
  if (!patched) refresh();
}
double AppView::lifts_left() { return live::lifts_left(); }

void AppView::status_refresh() {
  if (!item_) return;
  app::trace::Span span("refresh_status");
  // Copies the three values out and draws after the state access has returned, so the drawing does
  // not run inside it. If the fallback nullopt comes back, the item keeps what it shows.
  auto shown = app::with_state_ret<std::optional<status::Shown>>(std::nullopt, [](app::AppState& s) {
    return status::Shown{s.total_left(), s.config.menu_bar_size, s.config.menu_bar_color};
  });
  if (shown) status::update_item(*item_, *shown);
}

bool AppView::advance_discovery_sweep() { return motion::advance_discovery_sweep(); }
void AppView::stop_discovery_sweep() { motion::stop_discovery_sweep(); }

// Page and group lists keep separate scroll positions, so both have to be cleared.
void AppView::reset_scroll() {
  scrolling::reset_scroll_top();
  group_scroll::clear_offsets();
}
void AppView::toggle_popover() { popover::toggle(); }

void AppView::show_status_menu() {
  if (item_) status_menu::show(*item_);
}

void AppView::open_window() { window::open(); }

bool AppView::reduce_motion() { return platform::reduce_motion(); }
// Any way of revealing the path counts as success; false means nothing was shown.
bool AppView::reveal(const std::string& path) { return platform::reveal(path) != platform::RevealedBy::Nothing; }

std::optional<std::filesystem::path> AppView::choose_folder(const std::vector<std::filesystem::path>& scan_dirs) {
  return settings_roots::choose_root(scan_dirs);
}

std::optional<std::filesystem::path> AppView::choose_excluded_folder(const std::vector<std::string>& exclude_dirs) {
  return settings_exclusions::choose_exclusion(exclude_dirs);
}

void AppView::alert(const std::string& message, const std::string& informative) {
  platform::alert(message, informative);
}

bool AppView::confirm(const std::string& message, const std::string& informative, const std::string& accept) {
  return platform::confirm(message, informative, accept);
}

void AppView::quit() { platform::quit(); }

bool AppView::login_item_enabled() { return system_ && system_->login_item_enabled(); }

// Without an attached system nothing is changed and the result is empty.
std::optional<std::string> AppView::set_login_item(bool enabled) {
  if (!system_) return std::nullopt;
  return system_->set_login_item(enabled);
}

bool AppView::has_updater() { return system_ && system_->has_updater(); }
bool AppView::automatic_update_checks() { return system_ && system_->automatic_update_checks(); }

void AppView::set_automatic_update_checks(bool on) {
  if (system_) system_->set_automatic_update_checks(on);
}

void AppView::check_for_updates_now() {
  if (system_) system_->check_for_updates_now();
}

}  // namespace druvo::ui
