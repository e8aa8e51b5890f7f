/*
 * Draws the list of scan folders from the configuration and asks the user for another one. Drawing
 * only reads the state: the buttons carry a command name and a tag, and the list is not changed
 * here. The picker half works apart from the drawing and hands back a path that its caller still
 * has to add.
 */
#include "app/ui/settings/settings_roots.h"

#include <algorithm>

#include "app/logic/commands.h"
#include "app/logic/names.h"
#include "app/logic/path_parts.h"
#include "app/platform/dialogs.h"
#include "app/ui/kit/controls.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/widgets.h"
#include "app/ui/settings/settings_view.h"

namespace druvo::ui::settings_roots {

// Roots may be nested, so a target can count for several: with roots /home/u and /home/u/code, one
// in /home/u/code/app counts for both. The counts need not add up to the number of targets.
std::size_t targets_under(const std::vector<TargetDir>& targets, const std::filesystem::path& root) {
  return std::size_t(std::count_if(targets.begin(), targets.end(),
                                   [&](const TargetDir& t) { return app::starts_with(t.path, root); }));
}

std::string count_text(std::size_t n) { return n == 1 ? "1 target" : std::to_string(n) + " targets"; }

double draw_roots(platform::View* view, const app::AppState& state, const Theme& theme, app::MenuHandler&, double top) {
  double w = layout::width();
  settings_view::draw_caption(view, theme, "ROOTS", top);
  double y = top - 32;
  const std::vector<std::filesystem::path>& roots = state.config.scan_dirs;
  // Here y is the top edge of a line and c its bottom, as y grows upwards. The step of 38 is the
  // 32-high box plus a gap of 6.
  for (std::size_t r = 0; r < roots.size(); ++r, y -= 38) {
    double c = y - 32;
    platform::FillBox* box = widgets::add_fill(view, theme.surface, {16, c, w - 32, 32}, 1, 7);
    box->set_border(1, theme.separator);
    // Measured first because the path's width depends on it. The count ends at w - 44; with w =
    // 400 and a count 50 wide, the path gets 400 - 44 - 50 - 8 - 26 = 272.
    std::string count_label = count_text(targets_under(state.targets, roots[r]));
    // The path takes 180 points, or up to the count when that leaves more (a wide window, the
    // desktop's wider fonts).
    double path_width = std::max(180.0, w - 44 - widgets::fitted_width(count_label, true, 11) - 8 - 26);
    widgets::make_label(view, app::names::display_path(roots[r]), false, theme.text, true, false, false,
                        {26, c + 8, path_width, 16}, 12, 0);
    platform::Label* count = widgets::make_label(view, count_label, false, theme.text_tertiary, true, false, false,
                                                 {206, c + 9, w - 250, 15}, 11, 0);
    count->set_alignment(platform::Alignment::Right);
    // The tag holds the root's position in scan_dirs, so buttons drawn before that list changes no
    // longer match it.
    controls::text_button(view, "✕", std::string(app::command_name(app::Command::SettingsRemoveRoot)),
                          int(app::tags::REMOVE_ROOT + std::int64_t(r)), theme.faint, w - 42, c + 5, 20);
  }
  widgets::symbol_view(view, "plus", theme.text_secondary, 17, y - 18, 12);
  controls::text_button(view, "Add folder…", std::string(app::command_name(app::Command::SettingsAddRoot)), 0,
                        theme.text_secondary, 34, y - 22, widgets::fitted_width("Add folder…", false, 12.5) + 4);
  // With no roots this is top - 62; each root lowers it by 38.
  return y - 30;
}

std::optional<std::filesystem::path> choose_root(const std::vector<std::filesystem::path>& roots) {
  std::optional<std::filesystem::path> chosen = platform::choose_folder(CHOOSE_TITLE, CHOOSE_BUTTON);
  // An empty path counts as a cancel.
  if (!chosen || chosen->empty()) return std::nullopt;
  bool present = std::any_of(roots.begin(), roots.end(),
                             [&](const std::filesystem::path& r) { return app::same_path(r, *chosen); });
  // The caller gets the same empty result as for a cancel and can't tell the two apart.
  if (present) return std::nullopt;
  return chosen;
}

}  // namespace druvo::ui::settings_roots
