/*
 * Draws the list of excluded folders and patterns, and runs the folder picker that offers a new
 * one. Drawing goes downward from the given top by lowering y, and the returned y tells the caller
 * where to go on. The picker only returns the choice; it leaves the list itself unchanged.
 */
#include "app/ui/settings/settings_exclusions.h"

#include <algorithm>

#include "app/logic/commands.h"
#include "app/logic/path_parts.h"
#include "app/platform/dialogs.h"
#include "app/ui/kit/controls.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/widgets.h"
#include "app/ui/settings/settings_view.h"
#include "core/exclusions.h"
#include "core/home.h"

namespace druvo::ui::settings_exclusions {

double draw_exclusions(platform::View* view, const app::AppState& state, const Theme& theme, double top) {
  double w = layout::width();
  settings_view::draw_caption(view, theme, "EXCLUDED", top);
  double y = top - 32;
  const std::vector<std::string>& excluded = state.config.exclude_dirs;
  // Each line takes 38 points, a 32-point box and a 6-point gap: with top at 500 the first box
  // starts at 436 and the second at 398.
  for (std::size_t e = 0; e < excluded.size(); ++e, y -= 38) {
    double c = y - 32;
    platform::FillBox* box = widgets::add_fill(view, theme.surface, {16, c, w - 32, 32}, 1, 7);
    box->set_border(1, theme.separator);
    widgets::make_label(view, excluded[e], false, theme.text, true, false, false, {26, c + 8, w - 80, 16}, 12, 0);
    // The tag carries the entry's position, so it fits only the list as it was drawn.
    controls::text_button(view, "✕", std::string(app::command_name(app::Command::SettingsRemoveRoot)),
                          int(app::tags::REMOVE_EXCLUSION + std::int64_t(e)), theme.faint, w - 42, c + 5, 20);
  }
  widgets::symbol_view(view, "plus", theme.text_secondary, 17, y - 18, 12);
  controls::text_button(view, "Exclude folder…", std::string(app::command_name(app::Command::SettingsAddRoot)),
                        int(app::tags::ADD_EXCLUSION), theme.text_secondary, 34, y - 22,
                        widgets::fitted_width("Exclude folder…", false, 12.5) + 4);
  return y - 30;
}

std::optional<std::filesystem::path> choose_exclusion(const std::vector<std::string>& exclude_dirs) {
  std::optional<std::filesystem::path> chosen = platform::choose_folder(CHOOSE_TITLE, CHOOSE_BUTTON);
  // An empty path counts as a cancel.
  if (!chosen || chosen->empty()) return std::nullopt;
  std::string entry = exclusion_entry(*chosen, home_dir());
  // Entries are text, so the folder is compared both in its written form and as a path.
  bool present = std::any_of(exclude_dirs.begin(), exclude_dirs.end(), [&](const std::string& e) {
    return e == entry || app::same_path(e, *chosen);
  });
  if (present) return std::nullopt;
  return chosen;
}

}  // namespace druvo::ui::settings_exclusions
