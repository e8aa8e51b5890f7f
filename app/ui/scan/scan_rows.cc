/*
 * Draws the group headers and target rows of a list and formats the short texts they carry.
 * draw_group_header and draw_row build their views inside a parent and hand back live records of
 * the labels, boxes and bars they made, and show_size, show_group_size and show_age rewrite such
 * labels later without a redraw. Widths come from layout::width(), so the caller must have the
 * list's width in force before drawing. rows_in_view is plain arithmetic that tells a caller which
 * rows of a long list are worth building.
 */
#include "app/ui/scan/scan_rows.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "app/logic/commands.h"
#include "app/logic/names.h"
#include "app/ui/kit/header.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/reveal.h"
#include "app/ui/kit/widgets.h"
#include "core/rules.h"
#include "core/tool_caches.h"

namespace druvo::ui::scan_rows {

std::string group_title(ArtifactGroup group) {
  switch (group) {
    case ArtifactGroup::Rust: return "RUST TARGETS";
    case ArtifactGroup::NodeModules: return "NODE MODULES";
    case ArtifactGroup::BuildOutput: return "BUILD OUTPUT";
    case ArtifactGroup::Caches: return "CACHES";
    case ArtifactGroup::Toolchains: return "RUST TOOLCHAINS";
    case ArtifactGroup::Simulators: return "SIMULATOR DEVICES";
  }
  // Reached for a value outside the listed groups; with no default in the switch, a compiler can
  // warn when a new group lacks a title.
  return "";
}

// Zero shown also gives the plain total: (3, 5) reads "3 of 5", while (0, 5) and (5, 5) both read
// "5".
std::string badge_text(std::size_t shown, std::size_t total) {
  if (shown > 0 && shown < total) return std::to_string(shown) + " of " + std::to_string(total);
  return std::to_string(total);
}

// The suffixes are appended in a fixed order after kind and age. Bytes count as mostly shared from
// half upward: 500 of 1000 qualifies (500 >= 500), 499 does not (499 < 501). The test for more
// than zero keeps a target of size 0 from passing as 0 >= 0.
std::string meta(const TargetDir& target, Timestamp now) {
  std::string s = std::string(tag(target.kind)) + " · " + app::names::age_short(target.modified, now);
  std::optional<std::string_view> cost = tool_caches::regenerates(target.path);
  if (target.kind == TargetKind::Cache) s += " · " + std::string(cost.value_or("re-downloads"));
  // Comparing an empty optional with a text is false, so a path without a known cost needs no
  // separate check.
  if (target.kind == TargetKind::Build &&
      (rules::is_python_env_name(target.path.filename().native()) || cost == "re-installs"))
    s += " · re-installs";
  // Mostly hard links whose other names lie elsewhere: removing this alone frees little. For a
  // node_modules the other names are a package manager's store (pnpm, bun).
  if (target.shared > 0 && target.shared >= target.size - target.shared)
    s += target.kind == TargetKind::NodeModules ? " · shared with package store" : " · shared with other folders";
  return s;
}

std::string one_line(const std::string& text) {
  std::string s = text;
  // The cast matters where char is signed: the bytes of a UTF-8 character beyond ASCII would be
  // negative there, compare below 0x20 and be blanked.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return s;
}

namespace {

// One copy of the theme shared by every row's first-hover maker (a long list has thousands).
std::shared_ptr<const Theme> shared_theme(const Theme& theme) {
  static std::shared_ptr<const Theme> LAST;  // main thread only
  // A changed theme gets a new copy, while closures made earlier keep the old one alive through
  // their own pointer.
  if (!LAST || std::memcmp(LAST.get(), &theme, sizeof(Theme)) != 0) LAST = std::make_shared<const Theme>(theme);
  return LAST;
}

}  // namespace

// Gives the label the full one-line text and then a shortened form to show. The cut is measured
// against the label's present frame and font, so both must be set first, and a later resize needs
// another call.
void set_elided(platform::Label* label, const std::string& text, bool at_head) {
  platform::AttributedText t = label->text_attributes();
  t.text = one_line(text);
  label->set_text(t);
  double room = platform::frame_of(label).width - 2 * platform::LABEL_PADDING;
  QFontMetricsF metrics(t.qfont());
  QString full = QString::fromStdString(t.text);
  label->set_shown_text(metrics.elidedText(full, at_head ? Qt::ElideLeft : Qt::ElideRight, room));
}

// A scale of 0 is taken as 1 and the ratio is capped at 1. With width 380, size 500 of scale 1000
// gives 0.5 * 220 = 110.
double bar_width(std::uint64_t size, std::uint64_t scale, double width) {
  return bar_width(std::min(double(size) / double(std::max<std::uint64_t>(scale, 1)), 1.0), width);
}

// For example, distance 340 and visible 238 cover rows 10 to 16; the default margin of 2 widens
// that to [8, 19) when the list is long enough.
RowRange rows_in_view(double distance, double visible, std::size_t count, std::size_t margin) {
  if (count == 0 || visible <= 0) return {};
  // An overscrolled list can report a negative distance, and converting a negative quotient to an
  // unsigned count is undefined.
  double top = std::max(distance, 0.0);
  auto first = static_cast<std::size_t>(top / ROW_HEIGHT);
  auto last = static_cast<std::size_t>(std::ceil((top + visible) / ROW_HEIGHT));
  // The comparison comes first because an unsigned subtraction below zero would wrap to a huge
  // index.
  first = first > margin ? first - margin : 0;
  last = std::min(last + margin, count);
  // Scrolled past the end, first can exceed last; 5 rows at distance 1000 give {5, 5}, an empty
  // range rather than an inverted one.
  return {std::min(first, last), last};
}

// The bar starts at 42, so a full one ends at width - 118, 4 short of the size label at width -
// 114. The floor of 2.5 keeps a tiny size visible.
double bar_width(double fraction, double width) { return std::max(fraction * (width - 160), 2.5); }

platform::Rect bar_frame(double fraction, double width) { return {42, 0, bar_width(fraction, width), 2.5}; }

// Starting from the label's own attributes and replacing just the text keeps its font through each
// refresh.
void show_size(platform::Label* label, std::optional<std::uint64_t> size) {
  platform::AttributedText t = label->text_attributes();
  t.text = size ? header::scan_size(*size) : "…";
  label->set_text(t);
}

void show_group_size(platform::Label* label, std::uint64_t bytes, bool settled) {
  platform::AttributedText t = label->text_attributes();
  t.text = (settled ? "" : "≥ ") + header::scan_size(bytes);
  label->set_text(t);
}

// Cutting at the head keeps the hints at the end of the line readable when the room is short.
void show_age(platform::Label* meta_label, const TargetDir& target) { set_elided(meta_label, meta(target), true); }

live::Group draw_group_header(platform::View* parent, double y, const scan_model::Group& look, const Theme& theme) {
  double W = layout::width();
  int g = static_cast<int>(look.group);
  platform::View* row;
  // chevron_down has three states: unset gives a plain row without hover or chevron, true a
  // chevron pointing down, false one pointing right.
  if (look.chevron_down) {
    row = hover_row::hover_row(parent, y, HEADER_HEIGHT, int(app::tags::GROUP_HEADER + g), theme.fill);
  } else {
    auto* plain = new platform::View(parent, {0, y, W, HEADER_HEIGHT});
    plain->show();
    row = plain;
  }
  live::Group record;
  record.view = row;
  record.group = look.group;
  record.box = checkbox::checkbox(row, 16, 6, static_cast<CheckBox::State>(look.box), "handleToggleGroup:", 3000 + g, theme);

  std::string title = group_title(look.group);
  record.box->button()->set_accessible_description(title);
  // The width is fitted without letter spacing, so 0.69 is added for each byte of the title, which
  // equals its letters as the titles are ASCII; "CACHES" gains 4.14, plus 4 spare.
  double title_w = widgets::fitted_width(title, true, 11.5) + 0.69 * double(title.size()) + 4;
  widgets::make_label(row, title, false, theme.text_tertiary, true, false, true, {42, 4, title_w, 17}, 11.5, 0.69);

  // From here each x builds on the one before: the badge starts 6 after the title, and the tick 8
  // after the badge's fill.
  double bx = 42 + title_w + 6;
  std::string badge = badge_text(look.count, look.total);
  double tw = widgets::fitted_width(badge, true, 10.5);
  widgets::add_fill(row, theme.border, {bx, 5, tw + 10, 17}, 1, 4);
  widgets::make_label(row, badge, false, theme.text_tertiary, true, false, false, {bx + 5, 6, tw + 2, 15}, 10.5, 0);
  if (look.tick)
    widgets::make_label(row, "✓", true, theme.green, false, false, false, {bx + tw + 18, 5, 16, 16}, 12.5, 0);

  record.size = widgets::make_label(row, "", false, theme.text_secondary, true, false, false, {W - 114, 4, 74, 17}, 12, 0);
  record.size->set_alignment(platform::Alignment::Right);
  show_group_size(record.size, look.bytes, look.settled);

  if (look.chevron_down)
    widgets::symbol_view(row, *look.chevron_down ? "chevron.down" : "chevron.right", theme.text_tertiary, W - 30, 7.5,
                         11);
  return record;
}

live::Row draw_row(platform::View* parent, double y, const scan_model::Row& plan, const TargetDir& target,
                   const std::string& name_text, const Theme& theme) {
  double W = layout::width();
  // This is the target's index in the state, not the row's place in the list; the row, box and
  // reveal button tags are all built from it.
  std::size_t i = plan.index;
  HoverRow* row = hover_row::hover_row(parent, y, ROW_HEIGHT, int(app::tags::TARGET_ROW + std::int64_t(i)), theme.fill);
  live::Row record;
  record.view = row;
  record.index = i;

  record.bar = widgets::add_fill(row, theme.accent, bar_frame(plan.fraction, W), 0.75, 1.25);
  // The bar is made even for an unmeasured row, so the record has one to reveal once a size is
  // known.
  record.bar->set_visible(plan.measured);

  record.box = checkbox::checkbox(row, 16, 9.5, plan.checked ? CheckBox::On : CheckBox::Off, "handleToggleItem:",
                                  int(app::tags::TARGET_ROW + std::int64_t(i)), theme);
  record.box->button()->set_accessible_description(name_text);

  platform::Label* name =
      widgets::make_label(row, "", false, theme.text, false, false, false, {42, 15, W - 160, 16}, 13.5, 0);
  set_elided(name, name_text, false);

  record.meta = widgets::make_label(row, "", false, theme.text_tertiary, true, false, false, {42, 2, W - 162, 14}, 11, 0);
  set_elided(record.meta, meta(target), true);

  row->set_tool_tip(target.path.string());

  record.size = widgets::make_label(row, "", false, theme.text, true, false, false, {W - 114, 9, 74, 16}, 13, 0);
  record.size->set_alignment(platform::Alignment::Right);
  show_size(record.size, plan.measured ? std::optional<std::uint64_t>(plan.size) : std::nullopt);

  // The path that replaces the meta line and the reveal button appear on the first hover; the
  // path is the tool tip's, so the row keeps it once.
  platform::Label* meta_label = record.meta;
  // This runs long after draw_row has returned, so it holds the theme by shared pointer and the
  // width by value; the caller's theme reference and width scope may be gone by then. It reads the
  // path back from the tool tip, which must therefore still be the plain path at the first hover.
  row->make_on_first_hover([meta_label, i, W, shared = shared_theme(theme)](HoverRow* r) {
    const Theme& theme = *shared;
    platform::Label* shown = widgets::make_label(r, "", false, theme.text_tertiary, true, false, false,
                                                 {42, 2, W - 162, 14}, 11, 0);
    set_elided(shown, app::names::display_path(std::filesystem::path(r->tool_tip())), true);
    shown->hide();
    // Pairs the two labels, which share one frame, so that hovering can swap the meta line for the
    // path.
    r->set_detail(meta_label, shown);
    if (platform::Button* reveal = reveal::reveal_button(r, W - 34, 8, "handleRevealItem:", 10000 + int(i), theme)) {
      reveal->hide();
      r->show_on_hover(reveal);
    }
  });
  return record;
}

}  // namespace druvo::ui::scan_rows
