/*
 * Formats sizes for the pages and draws the disk header, placing everything down from the band's
 * top edge. The bar is split into fractions of the total: used space that stays, then the part
 * still to reclaim. Caption and projection given in the model win over the computed ones.
 */
#include "app/ui/header.h"

#include <algorithm>

#include "app/ui/layout.h"
#include "app/ui/widgets.h"
#include "core/saturating.h"
#include "core/scanner.h"

namespace druvo::ui::header {

// Swaps a one-letter unit for the spelled one, so "1.5G" becomes "1.5 GB"; text with another
// ending is returned unchanged. The empty check comes first because back() needs a character.
std::string scan_size(std::uint64_t bytes) {
  std::string h = human_size(bytes);
  if (h.empty()) return h;
  char unit = h.back();
  const char* spelled = unit == 'T' ? " TB" : unit == 'G' ? " GB" : unit == 'M' ? " MB" : unit == 'K' ? " KB" : nullptr;
  if (spelled == nullptr) return h;
  h.pop_back();
  return h + spelled;
}

void draw_header(platform::View* band, const HeaderModel& model, const Theme& theme, double height) {
  using widgets::make_label;
  double width = layout::width();
  double H = height;
  widgets::add_fill(band, theme.separator, {0, H - 78, width, 1}, 1, 0);
  if (!model.volume) {
    make_label(band, "Disk unavailable", false, theme.text_secondary, false, false, false,
               {16, H - 28, width - 32, 20}, 14, 0);
    return;
  }
  auto [free, total] = *model.volume;
  make_label(band, scan_size(free) + " free", true, theme.text, false, false, false, {16, H - 30, 220, 22}, 20, 0);
  std::string right = model.detail ? *model.detail : "of " + human_size(total);
  make_label(band, right, false, theme.text_tertiary, true, false, false, {216, H - 26, width - 232, 16}, 11.5, 0)
      ->set_alignment(platform::Alignment::Right);

  double B = width - 32;
  double y = H - 42;
  widgets::add_fill(band, theme.fill, {16, y, B, 7}, 1, 3.5);
  // Avoids unsigned wrap-around when free exceeds total.
  std::uint64_t used = total > free ? total - free : 0;
  std::uint64_t w = model.measuring ? 0 : model.still_to_reclaim;
  // No more can be shown as reclaimable than is in use.
  std::uint64_t m = std::min(used, w);
  // At least 1, so a total of zero does not divide by zero.
  double t = double(std::max<std::uint64_t>(total, 1));
  double u = double(used - m) / t, r = double(m) / t;
  // Widens a tiny reclaimable part to 2% of the bar and takes the difference from the used part:
  // 0.495 and 0.005 become 0.48 and 0.02, with the same end point.
  if (!model.measuring && w > 0 && r < 0.02) {
    u = std::max(u - (0.02 - r), 0.0);
    r = 0.02;
  }
  if (B * u > 0) widgets::add_fill(band, theme.faint, {16, y, B * u, 7}, 1, 3.5);
  if (B * r > 0) widgets::add_fill(band, theme.accent, {16 + B * u, y, std::max(B * r, 0.0), 7}, 1, 3.5);

  widgets::add_fill(band, theme.accent, {16, H - 62, 7, 7}, 1, 2);
  std::string caption;
  if (model.caption) {
    caption = *model.caption;
  } else if (model.measuring) {
    caption = "Measuring build artifacts…";
  } else {
    caption = std::string(model.up_to ? "up to " : "") + human_size(w) + " reclaimable";
  }
  make_label(band, caption, false, theme.text, false, false, false, {30, H - 66, 200, 16}, 13, 0);
  std::string projection;
  if (model.projection) {
    // A computed projection needs a finished measurement, something to reclaim and no custom
    // caption. It is capped at the total: 100 GB free plus 20 GB to reclaim on a 500 GB volume
    // projects 120 GB.
    projection = *model.projection;
  } else if (!model.measuring && w > 0 && !model.caption) {
    projection = "→ " + human_size(std::min(total, sat_add(free, w))) + " free";
  }
  if (!projection.empty()) {
    make_label(band, projection, false, theme.text_tertiary, true, false, false, {196, H - 66, width - 212, 16}, 11.5, 0)
        ->set_alignment(platform::Alignment::Right);
  }
}

}  // namespace druvo::ui::header
