// Size texts of the pages and the clean page's disk header: free space, the bar of used space
// with what is still to reclaim, and its caption.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/platform/view.h"
#include "app/ui/theme.h"

namespace druvo::ui::header {

// `human_size` with the unit spelled out: "1.5 GB", "200 KB"; a plain byte count stays as it is.
std::string scan_size(std::uint64_t bytes);

// What the clean page's disk header shows.
struct HeaderModel {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> volume;  // (available, total)
  std::optional<std::string> detail;      // at the right of the first line
  std::optional<std::string> caption;
  std::optional<std::string> projection;
  std::uint64_t still_to_reclaim = 0;
  bool measuring = false;
  bool up_to = false;
};

// Draws the model into `band`, a zone of height `height` across layout::width().
void draw_header(platform::View* band, const HeaderModel& model, const Theme& theme, double height);

}  // namespace druvo::ui::header
