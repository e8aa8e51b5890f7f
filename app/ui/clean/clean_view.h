// The clean page (a clean in progress) of the popover and the window: the disk header with what
// is freed so far, the strip with what is left and the time it may take, the path being removed,
// the plate whose tiles lift as their targets go, the list (window only) and the footer with the
// stop button or "Show the result".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/logic/dispatcher.h"
#include "app/logic/state.h"
#include "app/platform/view.h"
#include "app/ui/clean/plate.h"
#include "app/ui/kit/theme.h"

namespace druvo::ui::clean_view {

// The page for the state: layout::width() wide; in the window (layout::window() set) the
// window's content size. Registers the live clean record.
platform::View* build(const app::AppState& state, const Theme& theme, app::MenuHandler& handler);

// The zones of the figures: the disk header (78 high) and the strip (46 high).
void draw_disk_header(platform::View* band, const app::CleanProgress& progress, const plate::Volume& volume,
                      const Theme& theme);
void draw_strip(platform::View* band, const app::CleanProgress& progress, const Theme& theme);
// The footer zone (78 high): the stop button or "Show the result", and the note under it.
void draw_footer(platform::View* band, const app::CleanProgress& progress, const Theme& theme);

// The path lines under a band whose top is `top`: the caption and the path labels.
struct PathLines {
  platform::Label* caption = nullptr;
  platform::Label* path = nullptr;
};
PathLines draw_path(platform::View* page, double top, const Theme& theme);
// Fills the path lines: "REMOVING" or "LAST TARGET", and the path being removed (`paths` holds
// each item's path as shown).
void show_path(const PathLines& lines, const app::CleanProgress& progress, const std::vector<std::string>& paths);

// The plate with the usage map's key in the window's right column (`frame`), gathered patches
// marked; its legend goes under it.
plate::PlateView* map_plate(platform::View* page, platform::Rect frame, const app::AppState& state,
                            const app::CleanProgress& progress, const Theme& theme);

}  // namespace druvo::ui::clean_view
