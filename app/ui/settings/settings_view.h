// The body of the settings page: the SCANNING, WHAT TO SCAN, SAFETY, ROOTS and APPLICATION
// sections, drawn top-down, and the texts its rows show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/actions.h"
#include "app/logic/dispatcher.h"
#include "app/logic/state.h"
#include "app/ui/kit/theme.h"
#include "app/ui/settings/settings_row.h"

namespace druvo::ui::settings_view {

// A section caption at the section's top `y` (letter-spaced, monospaced, `text_tertiary`).
void draw_caption(platform::View* view, const Theme& theme, const std::string& caption, double y);
// The one-point rule under a section whose last row ends at `bottom`; the next section starts
// at bottom − 9, which is returned.
double draw_rule(platform::View* view, const Theme& theme, double bottom);

// The auto-clean interval's text: "Off", "1h", "6h", "12h", "1d", or "custom" for any other.
std::string interval_text(std::uint64_t hours);
// "Paused: set keep-days above 0" while an interval is set but keep-days is 0.
std::optional<std::string> auto_clean_subtitle(const Config& config);
std::vector<settings_row::ChoiceSpec> interval_choices(std::uint64_t hours);
std::vector<settings_row::ChoiceSpec> depth_choices(std::size_t levels);

// The keep-days label: "1 day", else "{n} days" (the stored value, also above the slider's 30).
std::string days_text(std::uint64_t days);

// A group row's value: "—" when the group is not scanned; while its sizes are not final ("…" or
// "≥ " and the sum), else the sum of its targets' sizes. `busy` is a scan or clean running.
std::string group_value(const app::AppState& state, ArtifactGroup group, bool busy);

// The scan groups' rows: symbol and title, in group order.
struct GroupSpec {
  const char* symbol;
  const char* title;
};
const GroupSpec& group_spec(ArtifactGroup group);

// Draws every section from `top` down; returns the y under the last row minus 10.
double draw_body(platform::View* view, const app::AppState& state, const Theme& theme, app::MenuHandler& handler,
                 double top);

}  // namespace druvo::ui::settings_view
