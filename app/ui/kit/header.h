// The disk headers: the scan page's (free space, a bar splitting the used space into reclaimable
// artifacts and the rest, a three-entry legend) and the clean page's shorter form; and the size
// text every page writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/platform/view.h"
#include "app/ui/kit/theme.h"
#include "app/ui/text/size_text.h"

namespace druvo::ui {

// What the scan header shows.
struct ScanHeaderModel {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> volume;  // free, total
  std::uint64_t reclaimable = 0;                                   // of all targets
  std::size_t measured = 0;
  std::size_t total = 0;
  bool discovering = false;
  bool nothing_old = false;
  friend bool operator==(const ScanHeaderModel&, const ScanHeaderModel&) = default;
};

// What the clean page's disk header shows.
struct HeaderModel {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> volume;  // free, total
  std::optional<std::string> detail;      // right of the first line
  std::optional<std::string> caption;
  std::optional<std::string> projection;
  std::uint64_t to_reclaim = 0;           // bytes still to reclaim
  bool measuring = false;
  bool up_to = false;
};

namespace header {

// The two parts of the scan header's bar as fractions of the volume: in use (not reclaimable)
// and reclaimable, the latter at least 2 % when anything is reclaimable (taken from the first).
struct BarParts {
  double used = 0;
  double reclaimable = 0;
};
BarParts scan_bar_parts(std::uint64_t free, std::uint64_t total, std::uint64_t reclaimable);

// Draws the scan header into its band (height from the band).
void draw_scan_header(platform::View* band, const ScanHeaderModel& model, const Theme& theme);

// Draws the clean page's disk header into its band.
void draw_header(platform::View* band, const HeaderModel& model, const Theme& theme);

}  // namespace header
}  // namespace druvo::ui
