/*
 * Draws the settings page from the top down by passing a y coordinate through the sections. Each
 * section takes the y it starts at, draws its caption and rows below it, and returns the y under
 * its last row; draw_rule turns that into the start of the next section. y shrinks down the page,
 * so a row that is skipped leaves no gap. Rows carry a command name, and a tag where one command
 * serves several choices. The text helpers turn stored values into what the rows show.
 */
#include "app/ui/settings/settings_view.h"

#include <array>

#include "app/logic/commands.h"
#include "app/logic/flags.h"
#include "app/platform/application.h"
#include "app/ui/kit/controls.h"
#include "app/ui/kit/header.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/widgets.h"
#include "app/ui/settings/settings_exclusions.h"
#include "app/ui/settings/settings_roots.h"
#include "core/saturating.h"

namespace druvo::ui::settings_view {

namespace {

using app::Command;
using app::command_name;

struct Interval {
  std::uint64_t hours;
  const char* text;
};
// The hours are both the stored setting and the offset added to the choice's tag, so they must
// stay distinct. 0 stands for switched off.
constexpr std::array<Interval, 5> INTERVALS = {{{0, "Off"}, {1, "1h"}, {6, "6h"}, {12, "12h"}, {24, "1d"}}};
constexpr std::array<std::size_t, 4> DEPTHS = {4, 6, 8, 10};

// Indexed by position in ALL_GROUPS when drawing and by enum value in group_spec, so the entries
// must keep the order of both. A new group needs its entry at the same position here.
constexpr std::array<GroupSpec, 6> GROUPS = {{
    {"gearshape.2", "Rust targets"},
    {"shippingbox", "node_modules"},
    {"hammer", "Build output"},
    {"clock.arrow.circlepath", "Caches"},
    {"wrench.and.screwdriver", "Rust toolchains"},
    {"iphone", "Simulator devices"},
}};

std::string cmd(Command c) { return std::string(command_name(c)); }

// One disclosure value is compared for both expandable rows, so at most one of them is open.
double draw_scanning(platform::View* view, const app::AppState& state, const Theme& theme, double y) {
  const Config& c = state.config;
  app::Disclosure open = app::open_disclosure();
  draw_caption(view, theme, "SCANNING", y);
  // The caption's label spans y - 26 to y - 12, so starting the rows at y - 32 leaves 6 points
  // between them.
  double top = y - 32;
  // The row and its choices share one command; the choices are told apart by their tags.
  top = settings_row::disclosure_row(view, theme, top, "Auto clean", auto_clean_subtitle(c),
                                     interval_text(c.auto_clean_hours), cmd(Command::SettingsInterval),
                                     open == app::Disclosure::Interval, interval_choices(c.auto_clean_hours));
  top = settings_row::disclosure_row(view, theme, top, "Scan depth", "How far below each root to look",
                                     std::to_string(c.max_depth) + " levels", cmd(Command::SettingsDepth),
                                     open == app::Disclosure::Depth, depth_choices(c.max_depth));
  top = settings_row::switch_row(view, theme, top, "Show size in panel", "The reclaimable total beside the glyph",
                                 cmd(Command::SettingsToggleMenuBarSize), c.menu_bar_size);
  top = settings_row::switch_row(view, theme, top, "Colour in panel",
                                 "Tint the glyph and size as artifacts pile up",
                                 cmd(Command::SettingsToggleMenuBarColor), c.menu_bar_color);
  return top;
}

double draw_groups(platform::View* view, const app::AppState& state, const Theme& theme, double y) {
  draw_caption(view, theme, "WHAT TO SCAN", y);
  // Read once before the loop, so that all rows of one drawing agree even if a scan ends
  // meanwhile.
  bool busy = app::SCANNING.load() || app::CLEANING.load();
  double top = y - 32;
  for (std::size_t g = 0; g < ALL_GROUPS.size(); ++g) {
    ArtifactGroup group = ALL_GROUPS[g];
    // Leaves top alone, so the next row closes up. g still advances, which keeps the tags and
    // GROUPS entries aligned with ALL_GROUPS.
    if (group == ArtifactGroup::Simulators && !platform::HAS_SIMULATORS) continue;
    const GroupSpec& spec = GROUPS[g];
    top = settings_row::group_row(view, theme, top, spec.symbol, spec.title, group_value(state, group, busy),
                                  cmd(Command::SettingsToggleGroup), int(app::tags::SCAN_GROUP + g),
                                  state.config.scans(group));
  }
  return top;
}

// Laid out by hand from q: the heading line at q - 20, the slider at q - 48, its scale at q - 66,
// then 12 points of space before the returned y.
double draw_safety(platform::View* view, const app::AppState& state, const Theme& theme, double y) {
  double w = layout::width();
  draw_caption(view, theme, "SAFETY", y);
  double q = y - 32;
  widgets::make_label(view, "Keep builds newer than", false, theme.text, false, false, false, {16, q - 20, 220, 16},
                      13.5, 0);
  // The right edge is 216 + (w - 232) = w - 16, the same as the slider's and the "30d" label's, so
  // the three line up.
  platform::Label* days = widgets::make_label(view, days_text(state.config.max_age_days), false, theme.text, true,
                                              false, false, {216, q - 20, w - 232, 16}, 12.5, 0);
  days->set_alignment(platform::Alignment::Right);
  controls::days_slider(view, state.config.max_age_days, cmd(Command::SettingsSetMaxAge), 0, 16, q - 48, w - 32);
  widgets::make_label(view, "0d", false, theme.text_tertiary, true, false, false, {16, q - 66, 40, 14}, 10.5, 0);
  platform::Label* max = widgets::make_label(view, "30d", false, theme.text_tertiary, true, false, false,
                                             {w - 56, q - 66, 40, 14}, 10.5, 0);
  max->set_alignment(platform::Alignment::Right);
  return q - 78;
}

// The switch positions are asked of the desktop at drawing time; they are not kept in the app
// state.
double draw_application(platform::View* view, const Theme& theme, app::MenuHandler& handler, double y) {
  draw_caption(view, theme, "APPLICATION", y);
  double top = y - 32;
  app::Desktop& desktop = handler.desktop();
  top = settings_row::switch_row(view, theme, top, "Launch at login", std::nullopt,
                                 cmd(Command::SettingsToggleLoginItem), desktop.login_item_enabled());
  // Both update rows depend on an updater being there; without one the section ends after the
  // login row.
  if (desktop.has_updater()) {
    top = settings_row::switch_row(view, theme, top, "Automatic updates", "Check for a new version in the background",
                                   cmd(Command::SettingsToggleAutoUpdate), desktop.automatic_update_checks());
    top = settings_row::value_row(view, theme, top, "Check for updates…", std::nullopt, std::nullopt,
                                  cmd(Command::SettingsCheckForUpdates));
  }
  return top;
}

}  // namespace

void draw_caption(platform::View* view, const Theme& theme, const std::string& caption, double y) {
  widgets::make_label(view, caption, false, theme.text_tertiary, true, false, true, {16, y - 26, layout::width() - 32, 14},
                      11, 0.66);
}

// With bottom at 400 the line fills 392 to 393 and 391 is returned, so the next section starts one
// point below the line.
double draw_rule(platform::View* view, const Theme& theme, double bottom) {
  widgets::add_fill(view, theme.separator, {16, bottom - 8, layout::width() - 32, 1}, 1, 0);
  return bottom - 9;
}

// Only exact matches count: 3 hours gives "custom", and interval_choices then marks no choice.
std::string interval_text(std::uint64_t hours) {
  for (const Interval& i : INTERVALS)
    if (i.hours == hours) return i.text;
  return "custom";
}

std::optional<std::string> auto_clean_subtitle(const Config& config) {
  if (config.max_age_days == 0 && config.auto_clean_hours != 0) return "Paused: set keep-days above 0";
  return std::nullopt;
}

// The tag encodes the hours, so "12h" gets INTERVAL + 12. The offsets run up to 24, and other tags
// must stay out of that range.
std::vector<settings_row::ChoiceSpec> interval_choices(std::uint64_t hours) {
  std::vector<settings_row::ChoiceSpec> out;
  for (const Interval& i : INTERVALS)
    out.push_back({i.text, cmd(Command::SettingsInterval), int(app::tags::INTERVAL + i.hours), i.hours == hours});
  return out;
}

// A stored depth outside DEPTHS, such as 7, still shows as "7 levels" on the row, but no choice is
// marked.
std::vector<settings_row::ChoiceSpec> depth_choices(std::size_t levels) {
  std::vector<settings_row::ChoiceSpec> out;
  for (std::size_t d : DEPTHS)
    out.push_back({std::to_string(d) + " levels", cmd(Command::SettingsDepth), int(app::tags::DEPTH + d), d == levels});
  return out;
}

std::string days_text(std::uint64_t days) { return days == 1 ? "1 day" : std::to_string(days) + " days"; }

std::string group_value(const app::AppState& state, ArtifactGroup group, bool busy) {
  // Comes first, so targets still listed for a group that was switched off do not show a size.
  if (!state.config.scans(group)) return "—";
  std::uint64_t sum = 0;
  bool unsettled = false;
  for (std::size_t i = 0; i < state.targets.size(); ++i) {
    if (state.targets[i].group() != group) continue;
    // Stops at the largest value where a plain sum would wrap round to a small one.
    sum = sat_add(sum, state.targets[i].size);
    // settled holds indices into targets, not sizes or paths; one target missing from it makes the
    // whole group's sum provisional.
    if (!state.settled.contains(i)) unsettled = true;
  }
  // While busy, even fully settled sizes are shown as a lower bound. Sizes of 3 GB and 2 GB give
  // "≥ " and the text for 5 GB; a sum of 0 gives "…". When idle and settled, an empty group shows
  // the text for 0.
  if (unsettled || busy) return sum == 0 ? "…" : "≥ " + header::scan_size(sum);
  return header::scan_size(sum);
}

const GroupSpec& group_spec(ArtifactGroup group) { return GROUPS[static_cast<std::size_t>(group)]; }

double draw_body(platform::View* view, const app::AppState& state, const Theme& theme, app::MenuHandler& handler,
                 double top) {
  // The order of these calls is the order on the page. Each rule is drawn while the next section's
  // start is computed, so none follows the last section.
  double y = draw_scanning(view, state, theme, top);
  y = draw_groups(view, state, theme, draw_rule(view, theme, y));
  y = draw_safety(view, state, theme, draw_rule(view, theme, y));
  y = settings_roots::draw_roots(view, state, theme, handler, draw_rule(view, theme, y));
  y = settings_exclusions::draw_exclusions(view, state, theme, draw_rule(view, theme, y));
  y = draw_application(view, theme, handler, draw_rule(view, theme, y));
  return y - 10;
}

}  // namespace druvo::ui::settings_view
