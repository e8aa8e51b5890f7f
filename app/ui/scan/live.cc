/*
 * Keeps a record of the scan page and the clean page as drawn, and patches them in place when the
 * state changes. scan_changed computes a new model, diffs it against the recorded one, updates the
 * rows, groups, map and bands that differ, and then records the new model. A false result means
 * the page was not patched. Rows in a scrolling group are drawn by build_rows_in_view as they come
 * into view, from the same record. The slots have no lock, so all calls belong on the main thread.
 */
#include "app/ui/scan/live.h"

#include <algorithm>
#include <limits>

#include "app/logic/flags.h"
#include "app/logic/selection.h"
#include "app/logic/trace.h"
#include "app/platform/animation.h"
#include "app/ui/kit/checkbox.h"
#include "app/ui/kit/header.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/motion.h"
#include "app/ui/kit/window_slot.h"
#include "app/ui/map/usage_map.h"
#include "app/ui/scan/scan_footer.h"
#include "app/ui/scan/scan_rows.h"
#include "app/ui/scan/scan_verdict.h"
#include "app/ui/scan/scan_view.h"

namespace druvo::ui::live {
namespace {

// Main-thread slots: SCAN and CLEAN.
std::optional<Scan>& SCAN() {
  static std::optional<Scan> slot;
  return slot;
}
std::optional<Clean>& CLEAN() {
  static std::optional<Clean> slot;
  return slot;
}

bool page_is(app::Page page) {
  return app::with_state_ret(false, [&](app::AppState& s) { return s.page == page; });
}

// The bands are passed in because r.model still holds the old ones when scan_changed repaints.
void repaint_header(Scan& r, const scan_model::Bands& b) {
  r.header.repaint([&](platform::View* band) { header::draw_scan_header(band, b.header, r.theme); });
}
void repaint_verdict(Scan& r, const scan_model::Bands& b) {
  r.verdict.repaint([&](platform::View* band) { scan_verdict::draw(band, b.verdict, r.theme); });
}
void repaint_footer(Scan& r, const scan_model::Bands& b) {
  r.footer.repaint([&](platform::View* band) { scan_footer::draw_footer(band, b.footer, r.theme); });
}

// The footer drawn again at its new height and the list fitted between it and the header: the
// first tick and the last untick change nothing else. False when the page itself would change
// height (a short list in the popover grows with its footer): it is built again.
bool refit_footer(Scan& r, const scan_model::Model& now) {
  platform::View* page = r.page;
  platform::ScrollView* list = r.list;
  // Both this return and the popover's below come before anything is moved, so false leaves the
  // page as it was.
  if (page == nullptr || list == nullptr || !r.footer.alive()) return false;
  const scan_footer::Model& footer = now.bands.footer;
  // The footer's height is also the list's bottom edge. With a receipt showing, the first tick
  // takes it from 64 to 115, and in a window the list gives up those 51 points unless it reaches
  // zero first.
  double room = (footer.has_selection ? 95 : 44) + (footer.receipt ? 20 : 0);
  double list_height = scan_model::list_height(now);
  double height = page->frame().height;
  double viewport;
  double content;
  if (r.input.in_window) {
    viewport = std::max(height - scan_view::HEADER_BAND - room, 0.0);
    // In a window the content is at least as tall as the viewport, so a short list still fills it.
    content = std::max(viewport, list_height);
  } else {
    scan_view::PopoverHeights h =
        scan_view::popover_heights(list_height, footer.has_selection, footer.receipt.has_value(), r.input.room);
    if (h.total != height) return false;
    viewport = h.viewport;
    content = list_height;
  }
  // Read before the list is resized and restored afterwards, so the same rows stay at the top of
  // the view.
  double distance = list->distance_from_top();
  platform::Rect frame = list->frame();
  list->set_frame({frame.x, room, frame.width, viewport});
  list->set_content_height(content);
  list->scroll_to_distance_from_top(distance);
  r.footer.view()->delete_later();
  // The width is taken from the old footer before r.footer is replaced, and the scope lasts while
  // the new footer is drawn.
  layout::WidthScope width(r.footer.width());
  r.footer = Zone(page, 0, scan_footer::band_height(footer),
                  [&](platform::View* band) { scan_footer::draw_footer(band, footer, r.theme); });
  return true;
}

// A figure that just changed fades in.
void arrive(platform::View* label) {
  // Starts from fully transparent so that the fade to 1 has a distance to cover.
  label->set_alpha(0);
  platform::fade(label, 1, 0.22);
}

}  // namespace

void install_scan(Scan record) { SCAN() = std::move(record); }
void install_clean(Clean record) { CLEAN() = std::move(record); }

void drop() {
  SCAN().reset();
  CLEAN().reset();
}

// A record whose page has been destroyed counts as none. The pointer leads into the slot, so do
// not keep it across install_scan or drop.
Scan* scan() {
  auto& s = SCAN();
  if (!s || s->page.isNull()) return nullptr;
  return &*s;
}

Clean* clean() {
  auto& c = CLEAN();
  if (!c || c->page.isNull()) return nullptr;
  return &*c;
}

bool scan_matches(const app::AppState& state) {
  Scan* r = scan();
  if (r == nullptr) return false;
  scan_model::Input input = scan_model::current_input();
  // The window flag and room come from the drawn page, so the comparison is made for the same
  // surroundings and not for whatever current_input reports.
  input.in_window = r->input.in_window;
  input.room = r->input.room;
  return !scan_model::diff(r->model, scan_model::compute(state, input)).structure;
}

void build_rows_in_view(std::size_t group, const platform::ScrollView* scrolled) {
  Scan* r = scan();
  if (r == nullptr || group >= r->groups.size() || group >= r->model.groups.size()) return;
  platform::ScrollView* list = r->groups[group].list;
  // Ignores a scroll from a list that is not the one this group holds now.
  if (list == nullptr || list != scrolled) return;
  const scan_model::Group& g = r->model.groups[group];
  double content = scan_rows::ROW_HEIGHT * double(g.count);
  scan_rows::RowRange range = scan_rows::rows_in_view(list->distance_from_top(), list->visible_height(), g.count);
  layout::WidthScope width(r->width);
  for (std::size_t at = range.first; at < range.last; ++at) {
    std::size_t k = g.first + at;
    // Rows already built are skipped, so this can run on each scroll without drawing a row twice.
    if (k >= r->rows.size() || r->rows[k].view != nullptr) continue;
    const scan_model::Row& row = r->model.rows[k];
    // Positions count from the bottom: with five rows, the first sits four row heights up and the
    // last at 0. The target comes from r->shown, which scan_changed keeps current for rows not yet
    // built.
    r->rows[k] = scan_rows::draw_row(list->document(), content - scan_rows::ROW_HEIGHT * double(at + 1), row,
                                     r->shown[k], r->model.name(row), r->theme);
  }
}

// arrived holds target indices, not row positions, so it is matched against row.index. Each false
// return comes before the first change to the page or its record.
bool scan_changed(const std::vector<std::size_t>& arrived) {
  app::trace::Span span("scan_changed", arrived.size());
  Scan* r = scan();
  if (r == nullptr) return false;
  scan_model::Input input = scan_model::current_input();
  input.in_window = r->input.in_window;
  input.room = r->input.room;
  // One borrow of the state: the new model, and what the few changed rows need beside it.
  struct Read {
    scan_model::Model model;
    scan_model::Diff diff;
    std::vector<std::pair<std::size_t, TargetDir>> aged;  // changed rows whose meta line changed
    std::optional<app::IndexSet> selected;  // for the usage map, when a box changed
  };
  // Nothing is drawn inside the borrow: the targets and selection needed later are copied out, and
  // the page is patched once it has ended.
  auto read = app::with_state_ret<std::optional<Read>>(std::nullopt, [&](app::AppState& s) -> std::optional<Read> {
    if (s.page != app::Page::Scan) return std::nullopt;
    Read z;
    z.model = scan_model::compute(s, input);
    z.diff = scan_model::diff(r->model, z.model);
    // Row k means the same row in both models only while the structure is equal, so the comparison
    // by position stops here.
    if (z.diff.structure) return z;
    bool boxes = false;
    for (std::size_t k : z.diff.rows) {
      const scan_model::Row& was = r->model.rows[k];
      const scan_model::Row& now = z.model.rows[k];
      if (was.age_days != now.age_days || was.shared != now.shared || was.size != now.size)
        z.aged.emplace_back(k, s.targets[now.index]);
      boxes = boxes || was.checked != now.checked;
    }
    if (boxes && r->map != nullptr) z.selected = s.selected;
    return z;
  });
  if (!read) return false;
  // A new layout is built again; a footer of another height only moves the list's bottom edge.
  if (read->diff.structure) return false;
  if (read->diff.footer_height) {
    if (!refit_footer(*r, read->model)) return false;
    // refit_footer has already drawn the footer from the new model, so it is not painted again
    // below.
    read->diff.footer = false;
  }

  const scan_model::Model& now = read->model;
  std::vector<std::size_t> fresh = arrived;
  // Sorted for the binary search in the row loop.
  std::sort(fresh.begin(), fresh.end());
  // Done for unbuilt rows too and before the loop, because show_age and later build_rows_in_view
  // read the target from here.
  for (auto& [k, target] : read->aged) r->shown[k] = std::move(target);
  for (std::size_t k : read->diff.rows) {
    const scan_model::Row& was = r->model.rows[k];
    const scan_model::Row& row = now.rows[k];
    const Row& items = r->rows[k];
    if (items.view == nullptr) continue;  // not built yet: it will be drawn from the new model
    if (was.size != row.size || was.measured != row.measured) {
      scan_rows::show_size(items.size, row.measured ? std::optional<std::uint64_t>(row.size) : std::nullopt);
      // Only a size that has just arrived fades in; other changes to the figure appear at once.
      if (row.measured && std::binary_search(fresh.begin(), fresh.end(), row.index)) arrive(items.size);
    }
    if (was.fraction != row.fraction || was.measured != row.measured) {
      items.bar->set_visible(row.measured);
      motion::glide_for(items.bar, scan_rows::bar_frame(row.fraction, r->width), 0.3);
    }
    if (was.checked != row.checked) items.box->set(row.checked ? CheckBox::On : CheckBox::Off);
    if (was.age_days != row.age_days || was.shared != row.shared || was.size != row.size)
      scan_rows::show_age(items.meta, r->shown[k]);
  }
  for (std::size_t k : read->diff.groups) {
    const scan_model::Group& was = r->model.groups[k];
    const scan_model::Group& group = now.groups[k];
    Group& items = r->groups[k];
    // The old group with the new box, bytes and settled values put in. If it now equals the new
    // group, nothing else differs and two small updates do; any other difference redraws the whole
    // header.
    scan_model::Group same = was;
    same.box = group.box;
    same.bytes = group.bytes;
    same.settled = group.settled;
    if (same == group) {
      // Only the box and the total moved: patch them.
      items.box->set(static_cast<CheckBox::State>(group.box));
      scan_rows::show_group_size(items.size, group.bytes, group.settled);
    } else {
      // The result is stored back so that the record points at the redrawn header's views.
      items = scan_view::redraw_group_header(items, group, r->theme);
    }
  }
  if (read->selected && r->map != nullptr) r->map->sync(*read->selected);
  if (read->diff.header) repaint_header(*r, now.bands);
  if (read->diff.verdict) repaint_verdict(*r, now.bands);
  if (read->diff.footer) repaint_footer(*r, now.bands);
  // Replaced last, since the loops above compare against the old model. The next diff then starts
  // from what the page shows.
  r->model = std::move(read->model);
  return true;
}

// Copies the progress out of the state before calling the page's own patch function, whose result
// is passed on. False also covers another page showing, no live record, no patch function or no
// clean progress.
bool progress_changed() {
  if (!page_is(app::Page::Clean)) return false;
  Clean* c = clean();
  if (c == nullptr || !c->patch) return false;
  auto progress = app::with_state_ret<std::optional<app::CleanProgress>>(
      std::nullopt, [](app::AppState& s) { return s.clean; });
  if (!progress) return false;
  return c->patch(*c, *progress);
}

// Zero when there is no live clean page or it supplied no function to ask.
double lifts_left() {
  Clean* c = clean();
  if (c == nullptr || !c->lifts_left) return 0;
  return c->lifts_left(*c);
}

}  // namespace druvo::ui::live
