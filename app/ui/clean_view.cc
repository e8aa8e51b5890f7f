/*
 * Builds a page from just a sheet and its label stripe, at the window's height, or 480 high when
 * no window is set.
 */
#include "app/ui/clean_view.h"

#include "app/ui/layout.h"
#include "app/ui/widgets.h"

namespace druvo::ui::clean_view {

platform::View* build(const app::AppState&, const Theme& theme, app::MenuHandler&) {
  auto window = layout::window();
  double height = window ? window->height : 480;
  platform::View* page = widgets::sheet_view(theme, layout::width(), height);
  widgets::label_stripe(page);
  return page;
}

}  // namespace druvo::ui::clean_view
