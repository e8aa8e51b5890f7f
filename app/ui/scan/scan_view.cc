#include "app/ui/scan/scan_view.h"

#include <algorithm>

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
namespace {

double group_height(const GroupPlan& g) {
  return 41 + scan_rows::ROW_HEIGHT * double(std::min(g.rows.size(), scan_rows::VISIBLE_ROWS));
}

}  // namespace

Fold fold(const app::AppState& state, bool in_window) {
  Fold f;
  f.keep_days = state.config.max_age_days;
  if (in_window) {
    f.open.fill(true);
  } else {
    f.cap = app::FOLDED_OLD_ROWS;
    for (std::size_t g = 0; g < ALL_GROUPS.size(); ++g)
      f.open[g] = state.expanded.count(std::string(key(ALL_GROUPS[g]))) > 0;
  }
  return f;
}

Membership membership(const app::AppState& state, bool in_window) {
  return Membership::of(state.targets, app::empty_measured(state.targets, state.settled), fold(state, in_window));
}

ScanHeaderModel header_model(const app::AppState& state) {
  ScanHeaderModel m;
  m.volume = state.disk_stats();
  m.reclaimable = state.total_size();
  for (std::size_t i : state.settled) m.measured += i < state.targets.size() ? 1 : 0;
  m.total = state.targets.size();
  m.discovering = app::DISCOVERING.load();
  m.nothing_old = app::nothing_old(state.targets, app::empty_measured(state.targets, state.settled), std::nullopt,
                                   state.config.max_age_days);
  return m;
}

empty_list::Kind empty_list_kind(const app::AppState& state, const std::vector<GroupPlan>& plans,
                                 bool all_measured) {
  return empty_list::kind(!plans.empty(), !all_measured || app::SCANNING.load(),
                          app::first_readable_root(state.config.scan_dirs).has_value());
}

double list_height(const std::vector<GroupPlan>& plans, empty_list::Kind said) {
  if (plans.empty()) return empty_list::height(said);
  double h = 4;
  for (const GroupPlan& g : plans) h += group_height(g);
  return h;
}

PopoverHeights popover_heights(double list, bool has_selection, bool has_receipt, std::optional<double> room) {
  double footer = has_selection ? 95 : 44;
  double extra = has_receipt ? 20 : 0;
  double viewport = std::min(POPOVER_LIST_ROOM - footer - extra, list);
  // On a short screen the list gives way first: header and footer (with the clean button) stay
  // whole while the list scrolls in what is left, never less than one row.
  if (room) viewport = std::min(viewport, std::max(*room - footer - extra - HEADER_BAND, MIN_LIST_VIEWPORT));
  return {viewport, std::min(footer + extra + viewport + HEADER_BAND, POPOVER_MAX_HEIGHT)};
}

Frame draw_frame(platform::View* page, double height, const app::AppState& state, const Theme& theme) {
  ScanHeaderModel header = header_model(state);
  Verdict verdict = scan_verdict::verdict(state);
  scan_footer::Model footer = scan_footer::model(state, app::SCANNING.load(), window::visible());
  Frame f;
  f.header = Zone(page, height - HEADER_BAND, HEADER_BAND,
                  [&](platform::View* band) { header::draw_scan_header(band, header, theme); });
  f.verdict = Zone(page, height - HEADER_BAND + 1, VERDICT_BAND,
                   [&](platform::View* band) { scan_verdict::draw(band, verdict, theme); });
  f.footer = Zone(page, 0, scan_footer::band_height(footer),
                  [&](platform::View* band) { scan_footer::draw_footer(band, footer, theme); });
  return f;
}

Drawn draw_list(platform::View* document, const std::vector<GroupPlan>& plans, const app::AppState& state,
                const Theme& theme, bool in_window) {
  Drawn drawn;
  const auto& targets = state.targets;
  app::IndexSet empty = app::empty_measured(targets, state.settled);
  std::uint64_t scale = 1;
  for (std::size_t i : state.settled)
    if (i < targets.size()) scale = std::max(scale, targets[i].size);
  bool all_measured = true;
  for (std::size_t i = 0; i < targets.size(); ++i) all_measured = all_measured && state.settled.count(i);
  bool old_anywhere = !app::nothing_old(targets, empty, std::nullopt, state.config.max_age_days);

  double W = layout::width();
  double y = platform::frame_of(document).height;
  for (const GroupPlan& plan : plans) {
    scan_rows::HeaderLook look;
    look.box = static_cast<CheckBox::State>(app::group_selection(targets, state.selected, plan.group, empty));
    look.settled = state.group_settled(plan.group);
    if (!in_window) look.chevron_down = state.expanded.count(std::string(key(plan.group))) > 0;
    bool group_clear = app::nothing_old(targets, empty, plan.group, state.config.max_age_days);
    look.tick = group_clear && (!all_measured || old_anywhere);
    double header_bottom = y - scan_rows::HEADER_HEIGHT;
    drawn.groups.push_back(scan_rows::draw_group_header(document, header_bottom, plan, look, theme));

    std::size_t shown = plan.rows.size();
    double visible = scan_rows::ROW_HEIGHT * double(std::min(shown, scan_rows::VISIBLE_ROWS));
    double content = scan_rows::ROW_HEIGHT * double(shown);
    platform::View* holder = document;
    double row_top = header_bottom;
    if (content > visible) {
      platform::ScrollView* list = group_scroll::capped(document, std::string(key(plan.group)), theme, header_bottom,
                                                        header_bottom - visible, content);
      holder = list->document();
      row_top = content;
    }
    for (const RowPlan& row : plan.rows) {
      row_top -= scan_rows::ROW_HEIGHT;
      bool measured = state.settled.count(row.index) > 0;
      drawn.rows.push_back(
          scan_rows::draw_row(holder, row_top, row, measured, state.selected.count(row.index) > 0, scale, theme));
    }
    y = header_bottom - (visible + 8);
    widgets::add_fill(document, theme.separator, {16, y + 4, W - 32, 1}, 1, 0);
  }
  empty_list::Kind said = empty_list_kind(state, plans, all_measured);
  if (said == empty_list::Kind::Tidy) {
    widgets::make_label(document, "Nothing to clean — everything is tidy", false, theme.text_secondary, false, false,
                        false, {16, 24, W - 32, 20}, 13, 0);
  } else if (said == empty_list::Kind::NoRoot) {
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

platform::View* build(const app::AppState& state, const Theme& theme, app::MenuHandler&) {
  auto window = layout::window();
  bool in_window = window.has_value();
  // The list column is 380 wide in both surfaces.
  layout::WidthScope width(layout::COLUMN_WIDTH);
  double W = layout::COLUMN_WIDTH;

  app::IndexSet empty = app::empty_measured(state.targets, state.settled);
  Fold f = fold(state, in_window);
  std::vector<GroupPlan> plans = menu_rows::plan_groups(state.targets, empty, f);
  bool all_measured = true;
  for (std::size_t i = 0; i < state.targets.size(); ++i)
    all_measured = all_measured && state.settled.count(i);
  double L = list_height(plans, empty_list_kind(state, plans, all_measured));
  bool has_selection = !state.selected.empty();
  bool has_receipt = app::auto_clean::receipt_line().has_value();
  double footer_room = (has_selection ? 95 : 44) + (has_receipt ? 20 : 0);

  platform::View* page;
  double height;
  platform::ScrollView* list;
  if (!in_window) {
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
    double viewport = std::max(height - HEADER_BAND - footer_room, 0.0);
    list = scrolling::scroll_document_view(page, {0, footer_room, W, viewport}, std::max(viewport, L));
  }
  Frame frame = draw_frame(page, height, state, theme);
  Drawn drawn = draw_list(list->document(), plans, state, theme, in_window);

  live::Scan record;
  record.page = page;
  record.rows = std::move(drawn.rows);
  record.groups = std::move(drawn.groups);
  record.header = frame.header;
  record.verdict = frame.verdict;
  record.footer = frame.footer;
  record.membership = Membership::of(state.targets, empty, f);
  record.theme = theme;
  record.width = W;
  if (in_window) {
    record.map = usage_map::draw_column(page, {403, 48, window->width - 425, height - 96}, state, theme);
  }
  live::install_scan(std::move(record));
  return page;
}

}  // namespace druvo::ui::scan_view
