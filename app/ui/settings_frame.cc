/*
 * Makes the bare sheets for the settings page, each carrying the brand stripe: one at the standard
 * layout width, one at a size the caller gives.
 */
#include "app/ui/settings_frame.h"

#include "app/ui/layout.h"
#include "app/ui/widgets.h"

namespace druvo::ui::settings_frame {

std::pair<platform::View*, double> build_column(const app::AppState&, const Theme& theme, app::MenuHandler&,
                                                bool in_window, double height) {
  // The given height counts only in a window; otherwise the sheet is 540 high. The height used is
  // returned with the page.
  double h = in_window ? height : 540;
  platform::View* page = widgets::sheet_view(theme, layout::width(), h);
  widgets::label_stripe(page);
  return {page, h};
}

platform::View* build_wide(const app::AppState&, const Theme& theme, app::MenuHandler&, double width,
                           double height) {
  platform::View* page = widgets::sheet_view(theme, width, height);
  widgets::label_stripe(page);
  return page;
}

}  // namespace druvo::ui::settings_frame
