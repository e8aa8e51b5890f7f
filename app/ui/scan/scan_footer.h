// The scan page's footer: the clean button (with a selection), the last automatic clean's
// receipt, and the Rescan, Window and Settings buttons with their shortcut hints and keys.
#pragma once

#include <optional>
#include <string>

#include "app/logic/state.h"
#include "app/platform/view.h"
#include "app/ui/kit/controls.h"
#include "app/ui/kit/theme.h"

namespace druvo::ui::scan_footer {

struct Model {
  bool has_selection = false;
  std::optional<controls::CleanFigure> figure;  // absent while measuring or scanning
  std::optional<std::string> receipt;
  bool window_visible = false;
  friend bool operator==(const Model&, const Model&) = default;
};

// The footer of the state; `scanning` is the SCANNING flag.
Model model(const app::AppState& state, bool scanning, bool window_visible);

// The band's height: 44, or 95 with a selection; 20 more with a receipt; 1 for the rule.
double band_height(bool has_selection, bool has_receipt);
inline double band_height(const Model& m) { return band_height(m.has_selection, m.receipt.has_value()); }

// Draws the footer into its band; the buttons send "handleCleanSelected:", "handleRescan:",
// "openWindow:" and "openSettings:", with Ctrl+R and Ctrl+, as their keys (Ctrl+O is the
// popover's own, see surface.cc).
void draw_footer(platform::View* band, const Model& model, const Theme& theme);

}  // namespace druvo::ui::scan_footer
