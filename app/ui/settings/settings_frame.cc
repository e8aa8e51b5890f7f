#include "app/ui/settings/settings_frame.h"

#include <algorithm>
#include <cmath>

#include "app/logic/actions.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/scrolling.h"
#include "app/ui/kit/widgets.h"
#include "app/ui/settings/settings_chrome.h"
#include "app/ui/settings/settings_view.h"

namespace druvo::ui::settings_frame {

namespace {

constexpr double BODY_HEIGHT = 1400;
constexpr double HEADER = 56;
constexpr double FOOTER = 44;
// The least the body keeps on a short screen: about two rows.
constexpr double MIN_BODY_VIEWPORT = 76;

// The body drawn from the top of a BODY_HEIGHT view, or of a taller one when the rows need more
// (many roots): the view and the height its rows take.
std::pair<platform::View*, double> build_body(const app::AppState& state, const Theme& theme,
                                              app::MenuHandler& handler) {
  double w = layout::width();
  auto* body = new platform::View(nullptr, {0, 0, w, BODY_HEIGHT});
  double bottom = settings_view::draw_body(body, state, theme, handler, BODY_HEIGHT);
  double height = BODY_HEIGHT - bottom;
  if (bottom < 0) {
    // Grow the view downward: every row keeps its distance from the top.
    body->set_frame({0, 0, w, height});
    for (platform::View* v : body->children()) {
      platform::Rect f = platform::frame_of(v);
      platform::set_frame(v, {f.x, f.y - bottom, f.width, f.height});
    }
  }
  platform::FillBox* fill = widgets::add_fill(body, theme.surface, {0, 0, w, std::max(height, BODY_HEIGHT)}, 1, 0);
  fill->lower();
  return {body, height};
}

}  // namespace

double popover_cap(app::Disclosure open) {
  switch (open) {
    case app::Disclosure::Interval: return 590;
    case app::Disclosure::Depth: return 560;
    case app::Disclosure::None: break;
  }
  return 440;
}

std::pair<platform::View*, double> build_column(const app::AppState& state, const Theme& theme,
                                                app::MenuHandler& handler, bool in_window, double height) {
  double w = layout::width();
  auto [body, content] = build_body(state, theme, handler);
  double cap = popover_cap(app::open_disclosure());
  // On a short screen the body scrolls in what the brand header and the footer leave.
  if (auto room = layout::popover_room()) cap = std::min(cap, std::max(*room - HEADER - FOOTER, MIN_BODY_VIEWPORT));
  double viewport = in_window ? std::max(height - HEADER - FOOTER, 0.0) : std::min(content, cap);
  double page_height = in_window ? height : viewport + HEADER + FOOTER;

  platform::View* page = widgets::sheet_view(theme, w, page_height);
  if (!in_window) widgets::label_stripe(page);
  settings_chrome::draw_brand(page, theme, page_height);

  platform::ScrollView* scroll = scrolling::scroll_document_view(page, {0, FOOTER, w, viewport}, content);
  body->set_parent(scroll->document());
  body->set_frame({0, scroll->document_height() - body->frame().height, w, body->frame().height});
  body->show();

  settings_chrome::draw_footer(page, theme);
  return {page, page_height};
}

platform::View* build_wide(const app::AppState& state, const Theme& theme, app::MenuHandler& handler, double width,
                           double height) {
  platform::View* sheet = widgets::sheet_view(theme, width, height);
  widgets::add_fill(sheet, theme.separator, {0, height - HEADER, width, 1}, 1, 0);
  widgets::add_fill(sheet, theme.separator, {0, FOOTER, width, 1}, 1, 0);
  double column_width = std::min(width, COLUMN_MAX);
  platform::View* column = nullptr;
  {
    layout::WidthScope scope(column_width);
    column = build_column(state, theme, handler, true, height).first;
  }
  column->set_parent(sheet);
  column->set_frame({std::floor((width - column_width) / 2), 0, column_width, height});
  column->show();
  widgets::label_stripe(sheet);
  return sheet;
}

}  // namespace druvo::ui::settings_frame
