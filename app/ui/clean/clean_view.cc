/*
 * Builds the page of a running or just finished clean and registers the functions that keep it
 * current. build draws everything once, then hands live a record whose patch repaints the existing
 * views from newer progress, without a new page. State that must outlast build sits in one shared
 * Extra, held by the patch and the lifts_left function. The zones are reached by position, header,
 * strip, footer, so both layouts must add them in that order.
 */
#include "app/ui/clean/clean_view.h"

#include <algorithm>
#include <memory>

#include "app/logic/flags.h"
#include "app/logic/names.h"
#include "app/ui/clean/clean_list.h"
#include "app/ui/kit/controls.h"
#include "app/ui/kit/header.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/widgets.h"
#include "app/ui/kit/zone.h"
#include "app/ui/map/usage_map.h"
#include "app/ui/scan/live.h"
#include "app/ui/text/clean_text.h"
#include "app/ui/text/pace.h"

namespace druvo::ui::clean_view {
namespace {

constexpr double POPOVER_HEIGHT = 480;
constexpr double COLUMN = 380;

// What the live patch needs beyond the record's own fields.
struct Extra {
  // Holds the labels by plain pointer, so the patch touches them just after it has found the
  // page's zones alive.
  PathLines path;
  platform::ItemPtr<plate::PlateView> plate;
  std::vector<clean_list::Line> lines;
  std::vector<std::string> paths;
  // The last reading that succeeded; it stays in use when a newer one fails.
  plate::Volume volume;
  // Where the disk is read from: the header follows its free space while the clean frees it.
  std::optional<std::filesystem::path> reference;
  // What the header and footer zones show now: they are repainted only when it changes.
  std::string header_key;
  std::string footer_key;
};

// Joins the figures the header shows, so equal keys mean no repaint is needed. A volume starting
// with 5000, 2 of 8 cleared, 300 freed and 700 to go give "5000/2/8/300/700"; without a volume the
// first part is dropped. A new figure in draw_disk_header must be added here too, or its changes
// won't show.
std::string header_key(const app::CleanProgress& p, const plate::Volume& v) {
  return (v ? std::to_string(v->first) + "/" : std::string()) + std::to_string(clean_text::cleared_count(p)) +
         "/" + std::to_string(p.total) + "/" + std::to_string(p.freed) + "/" +
         std::to_string(clean_text::still_to_free(p)) + (clean_text::all_finished(p) ? "/done" : "");
}

// Uses the stop button's own title as the key, so a change of STOP_AFTER or of the number being
// removed repaints the footer exactly when the title differs.
std::string footer_key(const app::CleanProgress& p) {
  if (clean_text::all_finished(p)) return "result";
  return clean_text::stop_title(app::STOP_AFTER.load(), clean_text::removing_count(p));
}

std::vector<std::string> item_paths(const app::AppState& state, const app::CleanProgress& progress) {
  std::vector<std::string> out;
  for (const app::CleanItem& item : progress.items) {
    // An index outside the targets still adds an empty string, which keeps paths[i] matched to
    // items[i]; show_path then falls back to the name.
    out.push_back(item.index < state.targets.size() ? app::names::display_path(state.targets[item.index].path)
                                                    : std::string());
  }
  return out;
}

platform::Label* legend_label(platform::View* page, platform::Rect plate_frame, const Theme& theme) {
  return widgets::make_label(page, "", false, theme.text_tertiary, true, false, false,
                             {plate_frame.x, plate_frame.y - 20, plate_frame.width, 16}, 11, 0);
}

}  // namespace

void draw_disk_header(platform::View* band, const app::CleanProgress& progress, const plate::Volume& volume,
                      const Theme& theme) {
  HeaderModel model;
  model.volume = volume;
  model.detail = clean_text::count_line(progress);
  model.caption = clean_text::freed_caption(progress);
  model.to_reclaim = clean_text::still_to_free(progress);
  header::draw_header(band, model, theme);
}

void draw_strip(platform::View* band, const app::CleanProgress& progress, const Theme& theme) {
  const double H = 46;
  double width = layout::width();
  double elapsed = pace::tick(pace::clock(), progress, pace::Instant::clock::now());
  std::uint64_t sum = clean_text::total_size(progress);
  // A clean whose targets total 0 bytes shows an empty bar instead of dividing by zero.
  double f = sum == 0 ? 0 : double(progress.freed) / double(sum);
  widgets::add_fill(band, theme.border, {16, H - 22, width - 32, 11}, 1, 3);
  // At width 380 the track is 348: a quarter freed fills 87, while 0.5% would be under 2 and is
  // raised to 6 to stay visible. Freeing more than was scanned stops at the full track.
  if (f > 0) widgets::add_fill(band, theme.blue, {16, H - 22, std::max(std::min(f, 1.0) * (width - 32), 6.0), 11}, 1, 3);
  widgets::make_label(band, clean_text::strip_line(progress), false, theme.text, false, false, false,
                      {16, H - 42, 230, 16}, 12.5, 0);
  if (auto eta = pace::eta_label(progress, elapsed)) {
    widgets::make_label(band, *eta, false, theme.text_tertiary, true, false, false, {246, H - 42, width - 262, 16}, 11.5, 0)
        ->set_alignment(platform::Alignment::Right);
  }
}

void draw_footer(platform::View* band, const app::CleanProgress& progress, const Theme& theme) {
  double width = layout::width();
  if (!clean_text::all_finished(progress)) {
    std::string title = clean_text::stop_title(app::STOP_AFTER.load(), clean_text::removing_count(progress));
    controls::filled_button(band, title, "handleStopClean:", 2004, theme.fill, theme.red, 16, 38, width - 32);
  } else {
    controls::filled_button(band, "Show the result", "handleShowResult:", 2004, theme.yellow, theme.navy, 16, 38,
                            width - 32);
  }
  widgets::make_label(band, "A tile lifts off the steel only when its target is really gone. Nothing reaches the Trash.",
                      false, theme.text_tertiary, false, true, false, {16, 6, width - 32, 30}, 11.5, 0);
}

// Takes up 42 below `top`, and the page layouts count on it: in the popover, 120 puts the
// separator at 78, the footer's upper edge; in the window, H - 124 puts it at H - 166, where the
// list begins.
PathLines draw_path(platform::View* page, double top, const Theme& theme) {
  double width = layout::width();
  PathLines lines;
  lines.caption = widgets::make_label(page, "", false, theme.text_tertiary, true, false, false,
                                      {16, top - 20, width - 32, 14}, 11, 0);
  lines.path = widgets::make_label(page, "", false, theme.text, true, false, false, {16, top - 38, width - 32, 16}, 12, 0);
  widgets::add_fill(page, theme.separator, {0, top - 42, width, 1}, 1, 0);
  return lines;
}

void show_path(const PathLines& lines, const app::CleanProgress& progress, const std::vector<std::string>& paths) {
  if (lines.caption == nullptr || lines.path == nullptr) return;
  platform::AttributedText caption = lines.caption->text_attributes();
  caption.text = clean_text::all_finished(progress) ? "LAST TARGET" : "REMOVING";
  lines.caption->set_text(caption);
  // `current` names the target a worker started last; show where it is.
  std::optional<std::string> shown;
  // Starts from the bare name and swaps in the path of the first item with that name and a known
  // path. When two targets share a name, the earlier one's path is shown. With no current name,
  // path_line gets nothing and chooses the text itself.
  if (!progress.current.empty()) {
    shown = progress.current;
    for (std::size_t i = 0; i < progress.items.size(); ++i) {
      // The paths were gathered when the page was built while progress is newer, so the index is
      // checked against both lists.
      if (progress.items[i].name == progress.current && i < paths.size() && !paths[i].empty()) {
        shown = paths[i];
        break;
      }
    }
  }
  platform::AttributedText path = lines.path->text_attributes();
  path.text = clean_text::path_line(shown, clean_text::removing_count(progress));
  lines.path->set_text(path);
}

plate::PlateView* map_plate(platform::View* page, platform::Rect frame, const app::AppState& state,
                            const app::CleanProgress& progress, const Theme& theme) {
  // The key takes its part of the frame first; the legend and the plate must both use the frame it
  // returns.
  frame = usage_map::draw_key(page, state, frame, theme);
  platform::Label* legend = legend_label(page, frame, theme);
  return plate::plate_view(page, frame, progress, state.targets, theme.dark, state.disk_stats(), true, legend);
}

platform::View* build(const app::AppState& state, const Theme& theme, app::MenuHandler&) {
  // A running clean wins over a finished one, and with neither an empty progress still gives a
  // complete page.
  app::CleanProgress progress = state.clean ? *state.clean : (state.finished ? *state.finished : app::CleanProgress{});
  plate::Volume volume = state.disk_stats();
  // Shared because the record's functions run after build has returned; it goes away with the last
  // of them.
  auto extra = std::make_shared<Extra>();
  extra->paths = item_paths(state, progress);
  extra->volume = volume;
  extra->reference = state.reference_path();
  extra->header_key = header_key(progress, volume);
  extra->footer_key = footer_key(progress);

  live::Clean record;
  record.theme = theme;
  auto window = layout::window();
  platform::View* page;
  if (!window) {
    double width = layout::width();
    page = widgets::sheet_view(theme, width, POPOVER_HEIGHT);
    widgets::label_stripe(page);
    // These painters capture build's locals by reference and are valid just while build runs; the
    // patch passes its own for later repaints.
    record.zones.emplace_back(page, 402, 78, [&](platform::View* b) { draw_disk_header(b, progress, volume, theme); });
    record.zones.emplace_back(page, 356, 46, [&](platform::View* b) { draw_strip(b, progress, theme); });
    // Spans y 154 to 344, 12 below the strip; the legend goes under it at 134, above the path
    // lines that start at 120.
    platform::Rect frame{16, 154, width - 32, 190};
    platform::Label* legend = legend_label(page, frame, theme);
    extra->plate = plate::plate_view(page, frame, progress, state.targets, theme.dark, volume, false, legend);
    extra->path = draw_path(page, 120, theme);
    record.zones.emplace_back(page, 0, 78, [&](platform::View* b) { draw_footer(b, progress, theme); });
  } else {
    double W = window->width, H = window->height;
    page = widgets::sheet_view(theme, W, H);
    widgets::label_stripe(page);
    widgets::add_fill(page, theme.separator, {COLUMN, 0, 1, H}, 1, 0);
    {
      // The drawing functions ask layout::width() for their width, so within this scope they fill
      // the left column and not the whole window. It ends before the map, which is given its frame
      // outright.
      layout::WidthScope column(COLUMN);
      record.zones.emplace_back(page, H - 78, 78, [&](platform::View* b) { draw_disk_header(b, progress, volume, theme); });
      record.zones.emplace_back(page, H - 124, 46, [&](platform::View* b) { draw_strip(b, progress, theme); });
      extra->path = draw_path(page, H - 124, theme);
      record.zones.emplace_back(page, 0, 78, [&](platform::View* b) { draw_footer(b, progress, theme); });
      extra->lines = clean_list::build(page, progress, theme, 78, H - 166);
    }
    // Starts 23 right of the column's separator and ends 22 short of the window's edge; the 48
    // below leaves room for the legend.
    extra->plate = map_plate(page, {403, 48, W - 425, H - 96}, state, progress, theme);
  }
  // draw_path made the labels empty, so they are filled once here instead of waiting for the first
  // patch.
  show_path(extra->path, progress, extra->paths);

  record.page = page;
  record.path = extra->path.path;
  record.plate = extra->plate.data();
  for (const clean_list::Line& l : extra->lines) record.lines.push_back({l.glyph.data(), l.painted});
  // Returns false when the page can't be patched, and true once it is up to date.
  record.patch = [extra](live::Clean& r, const app::CleanProgress& p) {
    if (r.zones.size() != 3) return false;
    if (extra->reference) {
      // Replaces the volume just on a successful reading, so a failed one leaves the header's
      // figures standing.
      if (plate::Volume now = app::volume_of(*extra->reference)) extra->volume = now;
    }
    plate::Volume vol = extra->volume;
    const Theme& th = r.theme;
    // Checks the three zones before painting, so a page that is partly gone isn't half repainted.
    if (!r.zones[0].alive() || !r.zones[1].alive() || !r.zones[2].alive()) return false;
    // The strip always (its estimate moves with time); the header and footer when they change.
    if (std::string k = header_key(p, vol); k != extra->header_key) {
      extra->header_key = k;
      r.zones[0].repaint([&](platform::View* b) { draw_disk_header(b, p, vol, th); });
    }
    r.zones[1].repaint([&](platform::View* b) { draw_strip(b, p, th); });
    if (std::string k = footer_key(p); k != extra->footer_key) {
      extra->footer_key = k;
      r.zones[2].repaint([&](platform::View* b) { draw_footer(b, p, th); });
    }
    show_path(extra->path, p, extra->paths);
    if (!extra->plate.isNull()) extra->plate->update(p);
    // The popover has no list, so this is 0 there; otherwise the shorter of the two bounds the
    // loop.
    std::size_t n = std::min(extra->lines.size(), p.items.size());
    for (std::size_t i = 0; i < n; ++i) {
      // Skips unchanged lines; paint records the new state, so a line is repainted once per
      // change.
      if (extra->lines[i].painted == p.items[i].state) continue;
      clean_list::paint(extra->lines[i], p.items[i].state, th);
      // Keeps the record's own copy of the painted state equal to the one in Extra.
      if (i < r.lines.size()) r.lines[i].painted = p.items[i].state;
    }
    return true;
  };
  record.lifts_left = [extra](const live::Clean&) {
    // Without a plate there are no lifts to wait for, hence 0.
    return extra->plate.isNull() ? 0.0 : extra->plate->lifts_left();
  };
  // Comes last because the record is moved away: its page, lines and functions must be set by now.
  live::install_clean(std::move(record));
  return page;
}

}  // namespace druvo::ui::clean_view
