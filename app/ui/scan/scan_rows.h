// The scan list's group headers and target rows, and the small texts they show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/platform/view.h"
#include "app/ui/kit/checkbox.h"
#include "app/ui/kit/hover_row.h"
#include "app/ui/kit/theme.h"
#include "app/ui/scan/live.h"
#include "app/ui/scan/menu_rows.h"
#include "core/scanner.h"

namespace druvo::ui::scan_rows {

inline constexpr double ROW_HEIGHT = 34;
inline constexpr double HEADER_HEIGHT = 33;
inline constexpr std::size_t VISIBLE_ROWS = 7;

// The group titles in capitals ("RUST TARGETS", ...).
std::string group_title(ArtifactGroup group);
// The header's count badge: "3 of 5" when some but not all rows are shown, else the total.
std::string badge_text(std::size_t shown, std::size_t total);
// The row's meta line: kind and age ("target · 3d ago"); a cache adds " · re-downloads" (a model
// hub " · re-downloads models", an IDE's caches " · re-indexes"), a Python environment
// " · re-installs"; a target
// whose bytes are mostly shared with folders outside it (hard links) says so
// ("node_modules · 2d ago · shared with package store").
std::string meta(const TargetDir& target, Timestamp now = Timestamp::now());
// Text made safe for one line: control characters become spaces.
std::string one_line(const std::string& text);

struct HeaderLook {
  CheckBox::State box = CheckBox::Off;
  bool settled = true;
  std::optional<bool> chevron_down;  // none in the window
  bool tick = false;
};

// A header row 33 high across WIDTH whose bottom is at `y`.
live::Group draw_group_header(platform::View* parent, double y, const GroupPlan& plan, const HeaderLook& look,
                              const Theme& theme);

// A target row 34 high across WIDTH whose bottom is at `y`. `scale` is the largest measured size.
live::Row draw_row(platform::View* parent, double y, const RowPlan& row, bool measured, bool selected, std::uint64_t scale,
                   const Theme& theme);

// The size figure of a row ("…" while unmeasured) and of a group ("≥ " while unsettled).
void show_size(platform::Label* label, std::optional<std::uint64_t> size);
void show_group_size(platform::Label* label, std::uint64_t bytes, bool settled);
// The row's meta line again (a new day).
void show_age(platform::Label* meta_label, const TargetDir& target);

// The width of a row's size bar for `size` against `scale` in a list WIDTH wide.
double bar_width(std::uint64_t size, std::uint64_t scale, double width);

// Shortens `text` to fit `width` points in the label's font: at the end (names) or at the
// start (paths).
void set_elided(platform::Label* label, const std::string& text, bool at_head);

}  // namespace druvo::ui::scan_rows
