// The EXCLUDED section of the settings page: one framed line per entry of `exclude_dirs` (a
// folder or a pattern) with its remove button, then "Exclude folder…"; and the folder picker
// behind it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/dispatcher.h"
#include "app/logic/state.h"
#include "app/platform/view.h"
#include "app/ui/kit/theme.h"


namespace druvo::ui::settings_exclusions {

// The section from its top `y`: the caption, one line per exclusion, "Exclude folder…".
// Returns where the section ends.
double draw_exclusions(platform::View* view, const app::AppState& state, const Theme& theme, double y);

inline constexpr const char* CHOOSE_TITLE = "Choose a folder for Druvo to leave alone";
inline constexpr const char* CHOOSE_BUTTON = "Exclude";

// Lets the user choose a folder to exclude; nothing when the user cancels or chooses a folder
// already excluded by an entry naming it (as a path, or as "~/…").
std::optional<std::filesystem::path> choose_exclusion(const std::vector<std::string>& exclude_dirs);

}  // namespace druvo::ui::settings_exclusions
