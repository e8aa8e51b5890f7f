// The ROOTS section of the settings page: one framed line per scan root with the number of
// targets under it and its remove button, then "Add folder…"; and the folder picker behind it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace druvo::ui::settings_roots {

// The picker's title and confirming button.
inline constexpr const char* CHOOSE_TITLE = "Choose a folder for Druvo to scan";
inline constexpr const char* CHOOSE_BUTTON = "Add";

// Lets the user choose a folder to scan; nothing when the user cancels or chooses a folder that
// is already a root (compared component by component).
std::optional<std::filesystem::path> choose_root(const std::vector<std::filesystem::path>& roots);

}  // namespace druvo::ui::settings_roots
