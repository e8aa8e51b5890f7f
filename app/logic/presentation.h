// The narrow interface through which the application logic reaches its views and the desktop.
// The logic never includes a widget: it asks for a rebuild, a live patch or a desktop service
// through these interfaces, which the surfaces and the platform layer implement and tests
// replace with recording ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>


namespace druvo::app {

// What changed in the state since the views last drew it.
enum class Change : std::uint8_t {
  Sizes,      // sizes came in (settled targets, new figures)
  Selection,  // ticks
  Totals,     // the reclaim analysis landed
  Progress,   // the running clean moved on
};

// Its name in traces and test records ("sizes", "selection", "totals", "progress").
inline const char* change_name(Change what) {
  switch (what) {
    case Change::Sizes: return "sizes";
    case Change::Selection: return "selection";
    case Change::Totals: return "totals";
    case Change::Progress: return "progress";
  }
  return "";
}

// The views (status item, popover and window surfaces, live patches, animations).
class Presentation {
 public:
  virtual ~Presentation() = default;

  // Rebuilds the content of whichever surface is in use from the state.
  virtual void refresh() = 0;
  // Whether the popover is shown or the window is visible.
  virtual bool is_open() = 0;
  // Whether the pointer rests on the open surface's page, where a re-sort would slide another
  // row under it.
  virtual bool pointer_on_page() { return false; }

  // The one notice of a change: the open page is computed again from the state and only what
  // differs from what it shows is drawn again; a page whose layout changed is built again by the
  // views themselves. `arrived` names the targets whose sizes just came in (their figures fade in).
  virtual void changed(Change what, const std::vector<std::size_t>& arrived = {}) = 0;
  // Seconds the clean view's removal animations still need.
  virtual double lifts_left() = 0;

  // Redraws the status item (glyph, tint, total).
  virtual void status_refresh() = 0;

  // The discovery sweep: advance one frame (true while it goes on), or stop it.
  virtual bool advance_discovery_sweep() = 0;
  virtual void stop_discovery_sweep() = 0;

  // Forgets the remembered scroll positions of the surface and of every group list.
  virtual void reset_scroll() = 0;

  virtual void toggle_popover() = 0;
  virtual void show_status_menu() = 0;
  virtual void open_window() = 0;
};

// The login item and the updater. Start-up makes them and hands them to the views, which answer
// the desktop's questions about them through this interface: the views sit below start-up and
// include nothing of it.
class LoginAndUpdates {
 public:
  virtual ~LoginAndUpdates() = default;

  // Whether the login item is on, and turning it on or off (an error text on failure).
  virtual bool login_item_enabled() = 0;
  virtual std::optional<std::string> set_login_item(bool enabled) = 0;

  // The updater, absent where the update framework cannot be loaded.
  virtual bool has_updater() = 0;
  virtual bool automatic_update_checks() = 0;
  virtual void set_automatic_update_checks(bool on) = 0;
  virtual void check_for_updates_now() = 0;
};

// Desktop services: the reduced-motion setting, the file manager, dialogs, the login item and
// the updater.
class Desktop : public LoginAndUpdates {
 public:
  // Whether the system asks for reduced motion.
  virtual bool reduce_motion() = 0;
  // Shows the path selected in a file manager window, or opens the folder holding it; false
  // when neither could be done.
  virtual bool reveal(const std::string& path) = 0;
  // Lets the user choose a folder to scan; nothing when cancelled.
  virtual std::optional<std::filesystem::path> choose_folder(
      const std::vector<std::filesystem::path>& scan_dirs) = 0;
  // Lets the user choose a folder to exclude from scans; nothing when cancelled or already
  // excluded.
  virtual std::optional<std::filesystem::path> choose_excluded_folder(const std::vector<std::string>& exclude_dirs) {
    (void)exclude_dirs;
    return std::nullopt;
  }
  // A modal informational alert, shown after the application is brought forward.
  virtual void alert(const std::string& message, const std::string& informative) = 0;
  // A modal question with a confirming button titled `accept` and Cancel; true when confirmed.
  virtual bool confirm(const std::string& message, const std::string& informative, const std::string& accept) = 0;
  virtual void quit() = 0;
};

}  // namespace druvo::app
