/*
 * Lays out the result of a clean with y growing upward, so whatever hangs from the top edge is
 * placed by subtracting from the page height H. build sizes the page and draw_column puts buttons,
 * gain and volume bar at fixed offsets, then passes the rows to draw_rows, on the page itself or
 * in a scroll list. Heights are worked out apart from the drawing, so rows_height and draw_rows
 * have to agree on conditions and sizes. Widths come from layout::width(), which build narrows to
 * the column while drawing in the window.
 */
#include "app/ui/done/done_view.h"

#include <algorithm>
#include <cmath>

#include "app/platform/appearance.h"
#include "app/platform/scroll.h"
#include "app/ui/clean/clean_view.h"
#include "app/ui/done/medal.h"
#include "app/ui/kit/controls.h"
#include "app/ui/kit/header.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/style.h"
#include "app/ui/kit/widgets.h"
#include "app/ui/text/done_text.h"

namespace druvo::ui::done_view {
namespace {

// Width of the result column in the window; the divider stands at this x and the plate starts to
// its right.
constexpr double COLUMN = 380;

platform::Label* label(platform::View* parent, const std::string& text, platform::FontKind font, Rgb colour,
                       platform::Rect frame, double size, platform::Alignment align = platform::Alignment::Left) {
  platform::Label* l = widgets::make_label(parent, text, font == platform::FontKind::Bold, colour,
                                           font == platform::FontKind::Mono, false, false, frame, size, 0);
  l->set_alignment(align);
  return l;
}

// Used both to measure and to draw the lines; a different size in either place would clip the text
// or leave holes.
constexpr double STILL_THERE_SIZE = 11.5;
constexpr double STILL_THERE_GAP = 4;

// A still-there line wraps to as many lines as its name and reason need.
double still_there_height(const std::string& line, double width) {
  // width - 64 is also the label's width in draw_rows, so the text wraps here as it does when
  // drawn. Rounding up and adding 2 leaves slack for the last line: a measured 27.3 becomes 30.
  return std::ceil(platform::wrapped_text_height(
             style::tinted(line, platform::FontKind::Regular, STILL_THERE_SIZE, {}), width - 64)) +
         2;
}

// Adds one gap per line, just as draw_rows moves down, so the total is the exact space those lines
// take.
double still_there_total(const std::optional<app::CleanProgress>& finished, double width) {
  double h = 0;
  for (const done_text::StillThere& item : done_text::still_there(finished))
    h += still_there_height(done_text::still_there_line(item), width) + STILL_THERE_GAP;
  return h;
}

}  // namespace

void draw_row(platform::View* view, double y, std::uint64_t count, const std::string& text, const std::string& value,
              bool highlighted, const Theme& theme) {
  double width = layout::width();
  widgets::add_fill(view, highlighted ? theme.accent_wash : theme.fill, {16, y + 6, 22, 22}, 1, 6);
  label(view, std::to_string(count), platform::FontKind::Mono, highlighted ? theme.amber : theme.text_secondary,
        {18, y + 9, 18, 16}, 11, platform::Alignment::Center);
  // Without a figure the text has the whole row.
  label(view, text, platform::FontKind::Regular, theme.text,
        {48, y + 9, value.empty() ? width - 64 : 216, 16}, 13.5);
  // At a width of 380 the text ends at x 264 and the value runs from there to 364, keeping the
  // 16-point margin on the right.
  if (!value.empty()) {
    label(view, value, platform::FontKind::Mono, highlighted ? theme.text_tertiary : theme.text,
          {264, y + 9, width - 280, 16}, 13, platform::Alignment::Right);
  }
}

void size_note(platform::View* view, double y, const app::DoneSummary& summary, const Theme& theme) {
  std::uint64_t a = done_text::scanned_bytes(summary);
  // rows_height makes the same test, so space is reserved exactly when the note is drawn.
  if (!done_text::shows_size_note(a, summary.gained)) return;
  double width = layout::width();
  // The rule lies 6 below the last row and the note's 72-point box 6 below that, so the note ends
  // 84 under y.
  widgets::add_fill(view, theme.separator, {16, y - 6, width - 32, 1}, 1, 0);
  // The note has 72 points; where the system's font sets it taller than that at 11.5 points, it
  // steps down half a point at a time (to 10) rather than lose its last line.
  std::string note = done_text::size_note(a, summary.gained);
  double size = 11.5;
  // Tries 11.5, 11, 10.5 and 10; at 10 the loop ends even if the text is still too tall.
  while (size > 10 &&
         platform::wrapped_text_height(style::tinted(note, platform::FontKind::Regular, size, {}), width - 32) > 72) {
    size -= 0.5;
  }
  widgets::make_label(view, note, false, theme.text_tertiary, false, true, false, {16, y - 6 - 6 - 72, width - 32, 72},
                      size, 0);
}

namespace {

// The height of the rows under the captions: the rows, the still-there lines, the size note.
double rows_height(const app::DoneSummary& s, const std::optional<app::CleanProgress>& finished, double width) {
  // row_count has to match the rows draw_rows emits: two groups plus left, stopped and failed rows
  // make 5, or 170 points.
  double h = double(done_text::row_count(s, done_text::stopped(finished))) * 34;
  if (s.failed > 0) h += still_there_total(finished, width);
  // The note's 84 points and 2 to spare.
  if (done_text::shows_size_note(done_text::scanned_bytes(s), s.gained)) h += 86;
  return h;
}

// The rows from `top` downward in `view`.
void draw_rows(platform::View* view, double top, const app::DoneSummary& s,
               const std::optional<app::CleanProgress>& finished, const Theme& theme) {
  double width = layout::width();
  double y = top;
  // y is lowered before each row because draw_row takes the row's bottom edge.
  for (const app::GroupSummary& g : s.groups) {
    y -= 34;
    draw_row(view, y, g.count, done_text::row_text(g.group), header::scan_size(g.bytes), false, theme);
  }
  if (s.left_count > 0) {
    y -= 34;
    draw_row(view, y, s.left_count, "Left in place — not selected", header::scan_size(s.left_bytes), true, theme);
  }
  done_text::Stopped stopped = done_text::stopped(finished);
  if (stopped.count > 0) {
    y -= 34;
    draw_row(view, y, stopped.count, "Left in place — stopped", header::scan_size(stopped.bytes), true, theme);
  }
  if (s.failed > 0) {
    y -= 34;
    draw_row(view, y, s.failed, "Still there — could not be removed", "", true, theme);
    for (const done_text::StillThere& item : done_text::still_there(finished)) {
      std::string line = done_text::still_there_line(item);
      double h = still_there_height(line, width);
      // The gap ends up above the line, since the label fills y to y + h.
      y -= h + STILL_THERE_GAP;
      widgets::make_label(view, line, false, theme.text_secondary, false, true, false, {48, y, width - 64, h},
                          STILL_THERE_SIZE, 0);
    }
  }
  size_note(view, y, s, theme);
}

}  // namespace

void draw_column(platform::View* view, const std::optional<app::DoneSummary>& summary,
                 const std::optional<app::CleanProgress>& finished, const Theme& theme, double H) {
  double width = layout::width();
  widgets::add_fill(view, theme.separator, {0, 62, width, 1}, 1, 0);
  // 42 is the two outer margins of 16 and the 10 between the buttons; a width of 380 gives each
  // button 169.
  double bw = (width - 42) / 2;
  // Return takes the result in (unless the keyboard's focus is on Rescan); Ctrl+R rescans, as on
  // the scan page.
  controls::filled_button(view, "Rescan", "handleRescan:", 2001, theme.fill, theme.text, 16, 14, bw)
      ->set_key_equivalent(QKeySequence(Qt::CTRL | Qt::Key_R));
  controls::filled_button(view, "Done", "handleDoneAck:", 2003, theme.yellow, theme.navy, 16 + bw + 10, 14, bw)
      ->set_key_equivalent(QKeySequence(Qt::Key_Return));
  // Without a summary the column ends here, with the buttons and this message only.
  if (!summary) {
    label(view, "Nothing was removed", platform::FontKind::Regular, theme.text_secondary, {16, H - 44, width - 32, 22}, 15);
    return;
  }
  const app::DoneSummary& s = *summary;
  medal::Medal* m = medal::medal(view, {(width - 76) / 2, H - 96, 76, 76}, theme.dark);
  medal::start_sheen(m);
  label(view, "+" + header::scan_size(s.gained), platform::FontKind::Bold, theme.text, {16, H - 140, width - 32, 40}, 32,
        platform::Alignment::Center);
  label(view, "free space gained on the volume, in " + done_text::elapsed_text(s.elapsed), platform::FontKind::Regular,
        theme.text_secondary, {16, H - 162, width - 32, 21}, 13, platform::Alignment::Center);

  // Zero capacity stands for an unknown volume, and the test below also keeps it out of the
  // divisions.
  std::uint64_t T = s.capacity;
  double B = width - 32;
  if (T > 0) {
    double y = H - 188;
    widgets::add_fill(view, theme.blue, {16, y, B, 11}, 0.26, 3);
    // The comparison guards an unsigned subtraction: free space above the capacity would otherwise
    // wrap to a huge used figure.
    double used = T > s.free_after ? double(T - s.free_after) : 0;
    double u = std::min(used * B / double(T), B);
    widgets::add_fill(view, theme.faint, {16, y, std::max(u, 0.5), 11}, 1, 3);
    // The regained space starts where the used part ends and is capped at the free part, B - u.
    // With 500 GB capacity, 60 GB free and 10 GB gained at a width of 380, B is 348, u about 306.2
    // and freed about 7; the pale bar underneath shows through for the rest. The 0.5 minimum keeps
    // tiny shares visible.
    double freed = double(s.gained) * B / double(T);
    widgets::add_fill(view, theme.blue, {16 + u, y, std::max(std::min(B - u, freed), 0.5), 11}, 0.7, 3);
    label(view, header::scan_size(s.free_after) + " free", platform::FontKind::Regular, theme.text,
          {16, H - 210, 180, 18}, 13);
    label(view, "was " + header::scan_size(s.free_before), platform::FontKind::Mono, theme.text_tertiary,
          {196, H - 209, width - 212, 16}, 11.5, platform::Alignment::Right);
  } else {
    // Neither reading of the volume worked: its figures are unknown, not zero.
    label(view, "Free space unavailable", platform::FontKind::Regular, theme.text_secondary, {16, H - 210, 180, 18}, 13);
    label(view, "volume unavailable", platform::FontKind::Mono, theme.text_tertiary, {196, H - 209, width - 212, 16},
          11.5, platform::Alignment::Right);
  }
  widgets::add_fill(view, theme.separator, {0, H - 226, width, 1}, 1, 0);
  platform::Label* removed = widgets::make_label(view, "REMOVED", false, theme.text_tertiary, true, false, true,
                                                 {16, H - 250, 160, 14}, 10.5, 0.6);
  (void)removed;
  widgets::make_label(view, "SIZE AS SCANNED", false, theme.text_tertiary, true, false, true,
                      {176, H - 250, width - 192, 14}, 10.5, 0.6)
      ->set_alignment(platform::Alignment::Right);

  // The rows end above the buttons' separator. Where the column is too short for them (a small
  // window at a large scale), they scroll in their own list instead of running over the buttons.
  constexpr double ROWS_BOTTOM = 70;
  // A popover with two groups is 394 high: top is 140, which leaves 70 above ROWS_BOTTOM for the
  // 68 needed, so the rows stay on the page.
  double top = H - 254;
  double needed = rows_height(s, finished, width);
  if (needed <= top - ROWS_BOTTOM) {
    draw_rows(view, top, s, finished, theme);
    return;
  }
  // The maximum keeps the list's height from going negative when H is under 324.
  auto* list = new platform::ScrollView(view, {0, ROWS_BOTTOM, width, std::max(top - ROWS_BOTTOM, 0.0)}, needed);
  list->show();
  // Rows start from the document's height, not the visible height, so the first one sits at the
  // top of the scrolled content.
  draw_rows(list->document(), list->document_height(), s, finished, theme);
}

platform::View* build(const app::AppState& state, const Theme& theme, app::MenuHandler&) {
  // A page without a summary never reaches start_sheen, so the previous medal's timer has to be
  // stopped here.
  medal::stop_sheen();
  auto window = layout::window();
  if (!window) {
    double width = layout::width();
    // The still-there lines count only when something failed, the condition draw_rows uses, and
    // are measured at the width they are drawn with.
    double H = done_text::popover_height(
        state.done, done_text::stopped(state.finished),
        state.done && state.done->failed > 0 ? still_there_total(state.finished, width) : 0);
    platform::View* page = widgets::sheet_view(theme, width, H);
    widgets::label_stripe(page);
    draw_column(page, state.done, state.finished, theme, H);
    return page;
  }
  double W = window->width, H = window->height;
  platform::View* page = widgets::sheet_view(theme, W, H);
  widgets::label_stripe(page);
  widgets::add_fill(page, theme.separator, {COLUMN, 0, 1, H}, 1, 0);
  {
    // Makes layout::width() the column's width for draw_column and its helpers; the block ends the
    // scope before the plate is built.
    layout::WidthScope column(COLUMN);
    draw_column(page, state.done, state.finished, theme, H);
  }
  // Leaves 22 points beside the divider and at the window's right edge: a 960 by 640 window gives
  // a plate of 535 by 544.
  if (state.finished) clean_view::map_plate(page, {403, 48, W - 425, H - 96}, state, *state.finished, theme);
  return page;
}

}  // namespace druvo::ui::done_view
