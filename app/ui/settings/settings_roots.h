// The ROOTS section of the settings page: one framed line per scan root with the number of
// targets under it and its remove button, then "Add folder…"; and the folder picker behind it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/dispatcher.h"
#include "app/logic/state.h"
#include "app/platform/view.h"
#include "app/ui/kit/theme.h"


namespace druvo::ui::settings_roots {

// The section from its top `y`: the caption, one line per root, "Add folder…". Returns where the
// section ends.
double draw_roots(platform::View* view, const app::AppState& state, const Theme& theme, app::MenuHandler& handler, double y);

// How many targets lie under `root` (by path components), and the text for it: "1 target",
// "{n} targets".
std::size_t targets_under(const std::vector<TargetDir>& targets, const std::filesystem::path& root);
std::string count_text(std::size_t n);

// The picker's title and confirming button.
inline constexpr const char* CHOOSE_TITLE = "Choose a folder for Druvo to scan";
inline constexpr const char* CHOOSE_BUTTON = "Add";

// Lets the user choose a folder to scan; nothing when the user cancels or chooses a folder that
// is already a root (compared component by component).
std::optional<std::filesystem::path> choose_root(const std::vector<std::filesystem::path>& roots);

}  // namespace druvo::ui::settings_roots
