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
#include "app/ui/scan/scan_model.h"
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

// A header row 33 high across WIDTH whose bottom is at `y`.
live::Group draw_group_header(platform::View* parent, double y, const scan_model::Group& group, const Theme& theme);

// A target row 34 high across WIDTH whose bottom is at `y`, for `target` shown as `name`.
live::Row draw_row(platform::View* parent, double y, const scan_model::Row& row, const TargetDir& target,
                   const std::string& name, const Theme& theme);

// The rows [first, last) of a list of `count` rows ROW_HEIGHT high that meet a viewport
// `visible` high scrolled `distance` below the top, with `margin` rows more on either side.
struct RowRange {
  std::size_t first = 0;
  std::size_t last = 0;
  friend bool operator==(const RowRange&, const RowRange&) = default;
};
RowRange rows_in_view(double distance, double visible, std::size_t count, std::size_t margin = 2);

// The size figure of a row ("…" while unmeasured) and of a group ("≥ " while unsettled).
void show_size(platform::Label* label, std::optional<std::uint64_t> size);
void show_group_size(platform::Label* label, std::uint64_t bytes, bool settled);
// The row's meta line again (a new day).
void show_age(platform::Label* meta_label, const TargetDir& target);

// The width of a row's size bar for `size` against `scale` in a list WIDTH wide.
double bar_width(std::uint64_t size, std::uint64_t scale, double width);
// The same for a size already divided by the scale (at most 1).
double bar_width(double fraction, double width);
// The bar's frame in its row.
platform::Rect bar_frame(double fraction, double width);

// Shortens `text` to fit `width` points in the label's font: at the end (names) or at the
// start (paths).
void set_elided(platform::Label* label, const std::string& text, bool at_head);

}  // namespace druvo::ui::scan_rows
