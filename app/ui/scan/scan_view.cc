/*
 * Lays out the scan page and records what it drew. build computes a model from the state, sizes
 * the page for a popover or a window, has draw_frame fill the fixed header, verdict and footer
 * zones and draw_list fill the scrolling document, then moves all of it into a live::Scan and
 * installs that. Positions are measured from the bottom, so lists are drawn by starting at the top
 * height and subtracting. The model, rows and groups share one order, which later updates by index
 * depend on.
 */
#include "app/ui/scan/scan_view.h"

#include <algorithm>
#include <memory>

#include "app/logic/auto_clean.h"
#include "app/logic/flags.h"
#include "app/logic/names.h"
#include "app/ui/kit/controls.h"
#include "app/ui/kit/group_scroll.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/scrolling.h"
#include "app/ui/kit/widgets.h"
#include "app/ui/kit/window_slot.h"
#include "app/ui/map/usage_map.h"
#include "app/ui/scan/scan_footer.h"
#include "app/ui/scan/scan_rows.h"
#include "app/ui/scan/scan_verdict.h"

namespace druvo::ui::scan_view {

// Shares out the popover's height. The footer and receipt come first, 95 + 20 = 115 with both a
// selection and a receipt, and the list gets what is left but no more than its own height. Without
// a known room the screen sets no further limit.
PopoverHeights popover_heights(double list, bool has_selection, bool has_receipt, std::optional<double> room) {
  double footer = has_selection ? 95 : 44;
  double extra = has_receipt ? 20 : 0;
  double viewport = std::min(POPOVER_LIST_ROOM - footer - extra, list);
  // On a short screen the list gives way first: header and footer (with the clean button) stay
  // whole while the list scrolls in what is left, never less than one row.
  if (room) viewport = std::min(viewport, std::max(*room - footer - extra - HEADER_BAND, MIN_LIST_VIEWPORT));
  return {viewport, std::min(footer + extra + viewport + HEADER_BAND, POPOVER_MAX_HEIGHT)};
}

Frame draw_frame(platform::View* page, double height, const scan_model::Bands& bands, const Theme& theme) {
  Frame f;
  f.header = Zone(page, height - HEADER_BAND, HEADER_BAND,
                  [&](platform::View* band) { header::draw_scan_header(band, bands.header, theme); });
  // Lies within the header's zone, raised by one point, and is drawn after it so that it comes out
  // on top.
  f.verdict = Zone(page, height - HEADER_BAND + 1, VERDICT_BAND,
                   [&](platform::View* band) { scan_verdict::draw(band, bands.verdict, theme); });
  // This height has to agree with the footer room reserved in popover_heights and build, or the
  // footer would overlap the list or leave a gap.
  f.footer = Zone(page, 0, scan_footer::band_height(bands.footer),
                  [&](platform::View* band) { scan_footer::draw_footer(band, bands.footer, theme); });
  return f;
}

// Works down from the document's top, with y as the bottom edge of what is already drawn, so the
// document must have its final height before the call. A record is added for each row, built or
// not, which keeps rows and shown in step with each other.
Drawn draw_list(platform::View* document, const scan_model::Model& model, const app::AppState& state,
                const Theme& theme) {
  Drawn drawn;
  drawn.rows.reserve(model.rows.size());
  drawn.shown.reserve(model.rows.size());
  double W = layout::width();
  double y = platform::frame_of(document).height;
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    const scan_model::Group& group = model.groups[g];
    double header_bottom = y - scan_rows::HEADER_HEIGHT;
    drawn.groups.push_back(scan_rows::draw_group_header(document, header_bottom, group, theme));

    std::size_t shown = group.count;
    // A group shows at most 7 rows: 10 rows need 340 but get 238 and scroll inside the group,
    // while 5 rows need 170 and get it all.
    double visible = scan_rows::ROW_HEIGHT * double(std::min(shown, scan_rows::VISIBLE_ROWS));
    double content = scan_rows::ROW_HEIGHT * double(shown);
    platform::View* holder = document;
    double row_top = header_bottom;
    // A group longer than its list builds only the rows its list shows; the others are built as
    // they scroll into view, so a long list costs a record per row, not a dozen items.
    scan_rows::RowRange built{0, shown};
    if (content > visible) {
      // The callback has to be passed in before the list exists, so it reads the list through this
      // shared cell, which is filled right after capped returns.
      auto made = std::make_shared<platform::ItemPtr<platform::ScrollView>>();
      platform::ScrollView* list = group_scroll::capped(document, std::string(key(group.group)), theme,
                                                        header_bottom, header_bottom - visible, content,
                                                        [g, made] { live::build_rows_in_view(g, made->get()); });
      *made = list;
      drawn.groups.back().list = list;
      holder = list->document();
      // Rows of a capped group live in the inner document, whose own top is its full content
      // height, so counting restarts there instead of at the header.
      row_top = content;
      built = scan_rows::rows_in_view(list->distance_from_top(), visible, shown);
    }
    for (std::size_t k = group.first; k < group.first + group.count; ++k) {
      const scan_model::Row& row = model.rows[k];
      row_top -= scan_rows::ROW_HEIGHT;
      const TargetDir& target = state.targets[row.index];
      drawn.shown.push_back(target);
      std::size_t at = k - group.first;
      if (at >= built.first && at < built.last) {
        drawn.rows.push_back(scan_rows::draw_row(holder, row_top, row, target, model.name(row), theme));
      } else {
        // A placeholder that knows just its target's index; the scroll callback builds the real
        // row when it comes into view.
        live::Row unbuilt;
        unbuilt.index = row.index;
        drawn.rows.push_back(unbuilt);
      }
    }
    // Moves down by the visible height, not the content's, plus a gap of 8 with the separator
    // halfway through it.
    y = header_bottom - (visible + 8);
    widgets::add_fill(document, theme.separator, {16, y + 4, W - 32, 1}, 1, 0);
  }
  if (model.said == empty_list::Kind::Tidy) {
    widgets::make_label(document, "Nothing to clean — everything is tidy", false, theme.text_secondary, false, false,
                        false, {16, 24, W - 32, 20}, 13, 0);
  } else if (model.said == empty_list::Kind::NoRoot) {
    double top = platform::frame_of(document).height;
    widgets::make_label(document, empty_list::no_root_title(), true, theme.text, false, false, false,
                        {16, top - 34, W - 32, 20}, 13.5, 0);
    widgets::make_label(document, empty_list::no_root_detail(state.config.scan_dirs), false,
                        theme.text_secondary, false, true, false, {16, top - 72, W - 32, 36}, 12, 0);
    controls::text_button_underlined(document, "Add folder…",
                                     std::string(app::command_name(app::Command::SettingsAddRoot)), 0,
                                     theme.accent, 16, top - 102, 90);
  }
  return drawn;
}

// Swaps one header in place. The record returned has no list, as draw_list is what sets that, so
// for a capped group the caller has to carry the old one over.
live::Group redraw_group_header(const live::Group& old, const scan_model::Group& group, const Theme& theme) {
  platform::View* parent = old.view->parent();
  platform::Rect frame = old.view->frame();
  // The deletion is deferred, but the parent and frame are still read beforehand so that nothing
  // below touches the old view.
  old.view->delete_later();
  // draw_group_header takes its width from the layout, and outside build that scope is no longer
  // in force.
  layout::WidthScope width(frame.width);
  return scan_rows::draw_group_header(parent, frame.y, group, theme);
}

platform::View* build(const app::AppState& state, const Theme& theme, app::MenuHandler&) {
  auto window = layout::window();
  bool in_window = window.has_value();
  // The list column is 380 wide in both surfaces.
  layout::WidthScope width(layout::COLUMN_WIDTH);
  double W = layout::COLUMN_WIDTH;

  scan_model::Input input = scan_model::current_input();
  scan_model::Model model = scan_model::compute(state, input);
  double L = scan_model::list_height(model);
  bool has_selection = model.bands.footer.has_selection;
  bool has_receipt = model.bands.footer.receipt.has_value();
  // Repeats the sums in popover_heights and must change together with them: here it sets where the
  // list starts, there how tall it may be.
  double footer_room = (has_selection ? 95 : 44) + (has_receipt ? 20 : 0);

  platform::View* page;
  double height;
  platform::ScrollView* list;
  if (!in_window) {
    // The popover is fitted to its content, whereas the window branch takes the height as given
    // and fits the list to it.
    PopoverHeights h = popover_heights(L, has_selection, has_receipt, layout::popover_room());
    height = h.total;
    page = widgets::sheet_view(theme, W, height);
    widgets::label_stripe(page);
    list = scrolling::scroll_document_view(page, {0, footer_room, W, h.viewport}, L);
  } else {
    height = window->height;
    page = widgets::sheet_view(theme, window->width, height);
    widgets::label_stripe(page);
    widgets::add_fill(page, theme.separator, {380, 0, 1, height}, 1, 0);
    // A window shorter than the header and footer would give a negative height, so it stops at 0.
    double viewport = std::max(height - HEADER_BAND - footer_room, 0.0);
    // The document is at least as tall as the viewport. With 600 of viewport and 200 of rows, a
    // document of 200 could sit at the bottom; at 600 the rows start from its top.
    list = scrolling::scroll_document_view(page, {0, footer_room, W, viewport}, std::max(viewport, L));
  }
  Frame frame = draw_frame(page, height, model.bands, theme);
  Drawn drawn = draw_list(list->document(), model, state, theme);

  live::Scan record;
  record.page = page;
  record.rows = std::move(drawn.rows);
  record.groups = std::move(drawn.groups);
  record.shown = std::move(drawn.shown);
  record.header = frame.header;
  record.verdict = frame.verdict;
  record.footer = frame.footer;
  record.list = list;
  // Moved in last, after both drawing steps have read the model.
  record.model = std::move(model);
  record.input = input;
  record.theme = theme;
  record.width = W;
  if (in_window) {
    // The map starts 23 right of the column's edge at 380 and ends 22 before the window's: a
    // window 1000 wide leaves it 575.
    record.map = usage_map::draw_column(page, {403, 48, window->width - 425, height - 96}, state, theme);
  }
  // Comes once the record is complete, since it is moved away here and can't be added to
  // afterwards.
  live::install_scan(std::move(record));
  return page;
}

}  // namespace druvo::ui::scan_view
