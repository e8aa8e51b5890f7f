#include "app/ui/scan/live.h"

#include <algorithm>
#include <limits>

#include "app/logic/flags.h"
#include "app/logic/selection.h"
#include "app/logic/trace.h"
#include "app/platform/animation.h"
#include "app/ui/kit/checkbox.h"
#include "app/ui/kit/header.h"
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

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// What the scan page's bands show, copied out of the state so that drawing runs without it.
struct Chrome {
  ScanHeaderModel header;
  Verdict verdict;
  scan_footer::Model footer;
  bool all_measured = true;
};

Chrome chrome_of(const app::AppState& s) {
  Chrome c;
  c.header = scan_view::header_model(s);
  c.verdict = scan_verdict::verdict(s);
  c.footer = scan_footer::model(s, app::SCANNING.load(), window::visible());
  for (std::size_t i = 0; i < s.targets.size(); ++i) c.all_measured = c.all_measured && s.settled.count(i);
  return c;
}

// The live scan record when the state shows the scan page, with the chrome copied.
std::optional<Chrome> scan_chrome() {
  if (scan() == nullptr) return std::nullopt;
  return app::with_state_ret<std::optional<Chrome>>(std::nullopt, [](app::AppState& s) -> std::optional<Chrome> {
    if (s.page != app::Page::Scan) return std::nullopt;
    return chrome_of(s);
  });
}

void repaint_header(Scan& r, const Chrome& c) {
  r.header.repaint([&](platform::View* band) { header::draw_scan_header(band, c.header, r.theme); });
}
void repaint_verdict(Scan& r, const Chrome& c) {
  r.verdict.repaint([&](platform::View* band) { scan_verdict::draw(band, c.verdict, r.theme); });
}
void repaint_footer(Scan& r, const Chrome& c) {
  r.footer.repaint([&](platform::View* band) { scan_footer::draw_footer(band, c.footer, r.theme); });
}

// A figure that just changed fades in.
void arrive(platform::View* label) {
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

bool scan_matches(const Membership& membership) {
  Scan* s = scan();
  return s != nullptr && s->membership == membership;
}

bool sizes_arrived(const std::vector<std::size_t>& indices) {
  app::trace::Span span("sizes_arrived", indices.size());
  Scan* r = scan();
  if (r == nullptr) return false;
  struct Sizes {
    Chrome chrome;
    std::vector<std::optional<std::uint64_t>> rows;  // per live row: the size when measured
    std::vector<std::pair<std::uint64_t, bool>> groups;
    std::uint64_t scale = 1;
  };
  auto sizes = app::with_state_ret<std::optional<Sizes>>(std::nullopt, [&](app::AppState& s) -> std::optional<Sizes> {
    if (s.page != app::Page::Scan) return std::nullopt;
    Sizes z;
    z.chrome = chrome_of(s);
    for (std::size_t i : s.settled)
      if (i < s.targets.size()) z.scale = std::max(z.scale, s.targets[i].size);
    for (const Row& row : r->rows) {
      if (!s.settled.count(row.index)) {
        z.rows.emplace_back(std::nullopt);
      } else {
        z.rows.emplace_back(row.index < s.targets.size() ? s.targets[row.index].size : 0);
      }
    }
    for (const Group& g : r->groups) {
      std::uint64_t bytes = 0;
      for (const TargetDir& t : s.targets)
        if (t.group() == g.group) bytes = saturating_add(bytes, t.size);
      z.groups.emplace_back(bytes, s.group_settled(g.group));
    }
    return z;
  });
  if (!sizes) return false;

  std::vector<std::size_t> arrived = indices;
  std::sort(arrived.begin(), arrived.end());
  for (std::size_t k = 0; k < r->rows.size(); ++k) {
    const Row& row = r->rows[k];
    if (!sizes->rows[k]) continue;
    std::uint64_t s = *sizes->rows[k];
    if (std::binary_search(arrived.begin(), arrived.end(), row.index)) {
      scan_rows::show_size(row.size, s);
      arrive(row.size);
    }
    row.bar->show();
    motion::glide_for(row.bar, {42, 0, scan_rows::bar_width(s, sizes->scale, r->width), 2.5}, 0.3);
  }
  for (std::size_t k = 0; k < r->groups.size(); ++k)
    scan_rows::show_group_size(r->groups[k].size, sizes->groups[k].first, sizes->groups[k].second);
  repaint_header(*r, sizes->chrome);
  repaint_verdict(*r, sizes->chrome);
  if (sizes->chrome.all_measured) repaint_footer(*r, sizes->chrome);
  return true;
}

bool chrome_changed() {
  app::trace::Span span("chrome_changed");
  auto c = scan_chrome();
  if (!c) return false;
  Scan* r = scan();
  repaint_header(*r, *c);
  repaint_verdict(*r, *c);
  auto targets = app::with_state_ret(std::vector<TargetDir>{}, [](app::AppState& s) { return s.targets; });
  for (const Row& row : r->rows)
    if (row.index < targets.size()) scan_rows::show_age(row.meta, targets[row.index]);
  return true;
}

bool totals_changed() {
  app::trace::Span span("totals_changed");
  auto c = scan_chrome();
  if (!c) return false;
  Scan* r = scan();
  repaint_header(*r, *c);
  repaint_verdict(*r, *c);
  repaint_footer(*r, *c);
  return true;
}

bool selection_changed() {
  app::trace::Span span("selection_changed");
  Scan* r = scan();
  if (r == nullptr) return false;
  struct Ticks {
    Chrome chrome;
    app::IndexSet selected;
    std::vector<app::GroupTick> groups;
  };
  auto ticks = app::with_state_ret<std::optional<Ticks>>(std::nullopt, [&](app::AppState& s) -> std::optional<Ticks> {
    if (s.page != app::Page::Scan) return std::nullopt;
    Ticks t;
    t.chrome = chrome_of(s);
    t.selected = s.selected;
    app::IndexSet empty = app::empty_measured(s.targets, s.settled);
    for (const Group& g : r->groups) t.groups.push_back(app::group_selection(s.targets, s.selected, g.group, empty));
    return t;
  });
  if (!ticks) return false;
  // A footer that must grow or shrink changes the page's layout: rebuild instead.
  if (r->footer.height() != scan_footer::band_height(ticks->chrome.footer)) return false;
  for (const Row& row : r->rows) row.box->set(ticks->selected.count(row.index) ? CheckBox::On : CheckBox::Off);
  for (std::size_t k = 0; k < r->groups.size(); ++k)
    r->groups[k].box->set(static_cast<CheckBox::State>(ticks->groups[k]));
  if (r->map != nullptr) r->map->sync(ticks->selected);
  repaint_verdict(*r, ticks->chrome);
  repaint_footer(*r, ticks->chrome);
  return true;
}

bool progress_changed() {
  if (!page_is(app::Page::Clean)) return false;
  Clean* c = clean();
  if (c == nullptr || !c->patch) return false;
  auto progress = app::with_state_ret<std::optional<app::CleanProgress>>(
      std::nullopt, [](app::AppState& s) { return s.clean; });
  if (!progress) return false;
  return c->patch(*c, *progress);
}

double lifts_left() {
  Clean* c = clean();
  if (c == nullptr || !c->lifts_left) return 0;
  return c->lifts_left(*c);
}

}  // namespace druvo::ui::live
