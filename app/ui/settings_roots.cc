/*
 * Runs the folder picker and filters its answer against the existing roots.
 */
#include "app/ui/settings_roots.h"

#include <algorithm>

#include "app/path_parts.h"
#include "app/platform/dialogs.h"

namespace druvo::ui::settings_roots {

std::optional<std::filesystem::path> choose_root(const std::vector<std::filesystem::path>& roots) {
  std::optional<std::filesystem::path> chosen = platform::choose_folder(CHOOSE_TITLE, CHOOSE_BUTTON);
  if (!chosen || chosen->empty()) return std::nullopt;
  // With no roots yet this is false, so any folder passes. A duplicate returns the same empty
  // result as a cancel, so callers cannot distinguish them.
  bool present = std::any_of(roots.begin(), roots.end(),
                             [&](const std::filesystem::path& r) { return app::same_path(r, *chosen); });
  if (present) return std::nullopt;
  return chosen;
}

}  // namespace druvo::ui::settings_roots
