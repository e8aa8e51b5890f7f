/*
 * Turns the picker's state into lines of text sized to the terminal. draw() puts the header first,
 * then a window of list rows or the keys, fills up with blank lines and ends with the footer, so
 * that the result has exactly the height asked for. Between calls it remembers the first row
 * shown, which makes scrolling depend on the drawing before, and the page size for page moves.
 * Texts are measured in columns, not bytes, because one character may take several bytes and two
 * columns.
 */
#include "cli/picker_screen.h"

#include <algorithm>

#include "cli/print.h"
#include "cli/terminal_text.h"

namespace druvo::cli {

namespace {

// The symbols of a screen: Unicode where the terminal shows it, plain ASCII elsewhere.
struct Symbols {
  const char* ellipsis;
  const char* dash;
  const char* dot;
  const char* open;
  const char* closed;
  const char* unknown;  // a size not measured yet
};

// Filled by position, in the order of the fields above. All are plain strings, so the compiler
// would not notice two that were swapped.
const Symbols UNICODE_SYMBOLS = {"\u2026", "\u2014", "\u00b7", "\u25be", "\u25b8", "\u2026"};
const Symbols ASCII_SYMBOLS = {"...", "-", "|", "-", "+", "..."};

// Counts columns because the sign for an unknown size, "…", is three bytes but one column: padded
// to 9 it needs 8 spaces. Text already wide enough is returned whole, which also keeps width -
// used from wrapping below zero.
std::string pad_left(const std::string& s, std::size_t width) {
  std::size_t used = columns(s);
  return used >= width ? s : std::string(width - used, ' ') + s;
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A line's text fitted to the screen: what the terminal cannot show replaced, cut at the width.
std::string fitted(const std::string& text, std::size_t width, bool unicode) {
  // Replacing comes before cutting because it changes widths: a character two columns wide becomes
  // a single "?".
  return cut(unicode ? text : ascii_only(text), width);
}

std::string header(const PickerList& list, const ScreenFacts& facts, const Symbols& s) {
  std::string sep = std::string("  ") + s.dot + "  ";
  std::string text = " Druvo";
  if (facts.dry_run) text += " (dry run)";
  if (facts.free_bytes) text += sep + human_size(*facts.free_bytes) + " free";
  // The ticked size and count cover the whole list, also what a filter hides, since that is what
  // would be removed.
  text += sep + "ticked " + human_size(list.ticked_bytes()) + " in " + plural(list.ticked_count(), "folder", "folders");
  if (facts.measuring)
    text += sep + "measuring " + std::to_string(list.measured_count()) + " of " + std::to_string(list.size());
  return text;
}

std::string heading_row(const PickerList& list, const PickerRow& row, const Symbols& s) {
  PickerList::GroupFigures f = list.group(row.group);
  std::string text = std::string(list.folded(row.group) ? s.closed : s.open) + " " + std::string(heading(row.group)) +
                     " " + s.dash + " " + human_size(f.bytes) + "  (" + plural(f.targets, "folder", "folders");
  if (f.ticked > 0) text += ", " + std::to_string(f.ticked) + " ticked";
  return text + ")";
}

std::string target_row(const PickerList& list, const PickerRow& row, std::size_t width, const Symbols& s,
                       bool unicode) {
  const PickerList::Entry& e = list.entry(row.entry);
  // When no age can be worked out, the row shows 0d.
  std::optional<Duration> age = elapsed(e.target.modified, list.now());
  std::string size = e.measured ? human_size(e.target.size) : s.unknown;
  std::string front = std::string(e.ticked ? "  [x]" : "  [ ]") + pad_left(size, 9) + "  " +
                      pad_left(std::to_string(age ? whole_days(*age) : 0), 3) + "d  [" + std::string(tag(e.target.kind)) +
                      "]  ";
  // The front part varies with the tag: 32 columns for [target], 38 for [node_modules]. On 80
  // columns that leaves 48 or 42 for the name.
  std::size_t used = columns(front);
  std::string name = unicode ? e.name : ascii_only(e.name);
  std::size_t room = width > used ? width - used : 0;
  // At least one column is asked for even when the front alone fills the screen. The line is then
  // too long, and draw() cuts it.
  return front + shorten_middle(name, std::max<std::size_t>(room, 1), s.ellipsis);
}

const char* const KEYS[] = {
    "Keys",
    "",
    "  Up, Down, k, j     move",
    "  PageUp, PageDown   move a page",
    "  Home, End          the first or last row",
    "  Space              tick or untick the folder (on a heading: its group)",
    "  a                  tick or untick the whole group",
    "  o                  tick every folder at least max_age_days old",
    "  Left, Right        fold or unfold the group",
    "  /                  filter by path: Enter keeps it, Escape clears it",
    "  Enter              remove the ticked folders (asks first)",
    "  q, Escape          leave without removing anything",
    "  ?                  these keys",
    "",
    "Any key goes back to the list.",
};

// The mode decides first, then a notice, then the key hints. A notice therefore shows only in the
// list and hides the hints and the filter while it stands.
std::string footer(const PickerList& list, const PickerInput& input, const ScreenFacts& facts) {
  switch (input.mode()) {
    case PickerMode::Filter: return " /" + input.typed();
    case PickerMode::Confirm: return " " + removal_question(list.ticked_bytes(), list.ticked_count());
    case PickerMode::Help: return " Any key: back";
    case PickerMode::List: break;
  }
  if (!input.notice().empty()) return " " + input.notice();
  std::string keys = facts.dry_run ? "Enter show" : "Enter remove";
  std::string text = " Space tick  a group  o old  / filter  " + keys + "  ? keys  q quit";
  if (!list.filter().empty()) text = " filter: " + list.filter() + "  " + text;
  return text;
}

}  // namespace

std::string removal_question(std::uint64_t bytes, std::size_t folders) {
  // The size as a sentence writes it: "3.4 GB", "512 B".
  std::string size = human_size(bytes);
  // human_size ends in a one-letter unit, which is split off here: "3.4G" becomes "3.4" and then
  // "3.4 GB". Plain bytes already end in B, so "512B" gets only the space and no second B.
  char unit = size.back();
  size.pop_back();
  size += unit == 'B' ? std::string(" B") : std::string(" ") + unit + "B";
  return "Remove " + size + " in " + plural(folders, "folder", "folders") + "? [y/N]";
}

std::vector<ScreenLine> PickerScreen::draw(const PickerList& list, const PickerInput& input, const ScreenFacts& facts,
                                           std::size_t width, std::size_t height) {
  // A size of zero is raised to one, so the header always exists and the subtractions below cannot
  // wrap around.
  width = std::max<std::size_t>(width, 1);
  height = std::max<std::size_t>(height, 1);
  const Symbols& s = facts.unicode ? UNICODE_SYMBOLS : ASCII_SYMBOLS;
  std::vector<ScreenLine> lines;
  lines.push_back(ScreenLine{fitted(header(list, facts, s), width, facts.unicode), ScreenLine::Look::Bar});
  // One line has room for the header only; going on would add a footer and exceed the height.
  if (height == 1) return lines;
  // What the header and footer leave: 22 rows of 24.
  std::size_t body = height >= 2 ? height - 2 : 0;
  page_ = std::max<std::size_t>(body, 1);

  if (input.mode() == PickerMode::Help) {
    for (const char* line : KEYS) {
      // lines already holds the header, so this lets exactly body lines of the keys through. The
      // scroll position is not touched here, and the list comes back where it was.
      if (lines.size() > body) break;
      lines.push_back(ScreenLine{fitted(line, width, facts.unicode), ScreenLine::Look::Text});
    }
  } else {
    const std::vector<PickerRow>& rows = list.rows();
    std::size_t cursor = list.cursor();
    if (rows.empty()) {
      std::string why = list.filter().empty() ? "Nothing to clean." : "No folder matches the filter.";
      if (body > 0) lines.push_back(ScreenLine{fitted(" " + why, width, facts.unicode), ScreenLine::Look::Text});
    }
    // Scroll as little as shows the cursor; a list that shrank pulls the view back.
    if (cursor < top_) top_ = cursor;
    // Puts the cursor on the bottom row: with the cursor on row 31 and 22 rows of space, the view
    // starts at 10 and ends at 31.
    if (cursor >= top_ + body) top_ = cursor + 1 - body;
    // Has to come after the two steps above. It only moves the view up to end on the last row, so
    // the cursor stays inside it.
    if (rows.size() < top_ + body) top_ = rows.size() > body ? rows.size() - body : 0;
    for (std::size_t r = top_; r < rows.size() && r < top_ + body; ++r) {
      const PickerRow& row = rows[r];
      ScreenLine line;
      if (row.kind == PickerRow::Kind::Heading) {
        line.text = fitted(heading_row(list, row, s), width, facts.unicode);
        line.look = ScreenLine::Look::Heading;
      } else {
        // Only cut, since target_row has already replaced the name's characters for a plain ASCII
        // screen.
        line.text = cut(target_row(list, row, width, s, facts.unicode), width);
        line.look = ScreenLine::Look::Row;
        // Headings keep the default false, even when their whole group is ticked.
        line.ticked = list.entry(row.entry).ticked;
      }
      line.cursor = r == cursor;
      lines.push_back(std::move(line));
    }
  }
  while (lines.size() < height - 1) lines.push_back(ScreenLine{"", ScreenLine::Look::Text});
  lines.push_back(ScreenLine{fitted(footer(list, input, facts), width, facts.unicode), ScreenLine::Look::Bar});
  return lines;
}

}  // namespace druvo::cli
