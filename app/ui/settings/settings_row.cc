/*
 * Builds the settings page from stacked rows, each made in the same three steps: open_row creates
 * the view, the drawing helpers fill it, and close_row lays the button over it. The row functions
 * take the top edge and return the bottom one, which a caller passes on as the next top, with y
 * growing upwards. The on, open and selected states come in as arguments and are only drawn; a
 * click sends a command and changes nothing here.
 */
#include "app/ui/settings/settings_row.h"

#include <algorithm>

#include "app/ui/kit/controls.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/widgets.h"

namespace druvo::ui::settings_row {

using platform::Rect;

// The highlight is created before the row's content, and its frame is in the row's own
// coordinates, hence the origin at 0, 0. Its size is fixed from the frame given here.
SettingsRow::SettingsRow(platform::View* parent, Rect frame, const Theme& theme) : View(parent, frame) {
  highlight_ = widgets::add_fill(this, theme.fill, {0, 0, frame.width, frame.height}, 1, 0);
  highlight_->hide();
  widgets::retrack(this, false);
}

// The box's visibility is the only record of the hover state, so there is no separate flag to keep
// in step.
bool SettingsRow::highlighted() const { return highlight_->visible(); }

void SettingsRow::mouse_entered() { highlight_->show(); }
void SettingsRow::mouse_exited() { highlight_->hide(); }

// Takes the top edge but places the view by its bottom: top 500 and height 38 give y = 462.
SettingsRow* open_row(platform::View* view, const Theme& theme, double top, double height) {
  auto* row = new SettingsRow(view, {0, top - height, layout::width(), height}, theme);
  row->show();
  return row;
}

// Call this after the row's content is drawn, so that the button lies over the labels and the
// switch. Pass the height given to open_row, or the click area won't match the row. The button is
// returned so that the caller can set its accessible name and state.
platform::Button* close_row(SettingsRow* row, const std::string& command, int tag, double height) {
  auto* button = new platform::Button(row, {0, 0, layout::width(), height}, command, tag);
  button->show();
  return button;
}

// The label positions in draw_title are made for these two heights; change them together.
double row_height(bool has_subtitle) { return has_subtitle ? 48 : 38; }

void draw_title(SettingsRow* row, const Theme& theme, const std::string& title,
                const std::optional<std::string>& subtitle, double width) {
  // In the 48-high row the subtitle spans 9 to 24 and the title 25 to 41. Alone in the 38-high
  // row, the title spans 11 to 27, with 11 free on both sides.
  if (subtitle) {
    widgets::make_label(row, title, false, theme.text, false, false, false, {16, 25, width, 16}, 13.5, 0);
    widgets::make_label(row, *subtitle, false, theme.text_tertiary, false, false, false, {16, 9, width, 15}, 11.5, 0);
  } else {
    widgets::make_label(row, title, false, theme.text, false, false, false, {16, 11, width, 16}, 13.5, 0);
  }
}

// Only a picture of a switch: the clicks are taken by the button that close_row adds.
void draw_switch(platform::View* row, const Theme& theme, double x, double y, bool on) {
  widgets::add_fill(row, on ? theme.accent : theme.border, {x, y, 38, 22}, 1, 11);
  // The 18-wide knob keeps 2 points from the track's edge: off it spans x + 2 to x + 20, on x + 18
  // to x + 36 of 38. Each radius is half the height, which rounds the ends fully.
  widgets::add_fill(row, fixed::KNOB_WHITE, {on ? x + 18 : x + 2, y + 2, 18, 18}, 1, 9);
}

double switch_row(platform::View* view, const Theme& theme, double top, const std::string& title,
                  const std::optional<std::string>& subtitle, const std::string& command, bool on) {
  double w = layout::width();
  double h = row_height(subtitle.has_value());
  SettingsRow* row = open_row(view, theme, top, h);
  // The title starts at 16 and so ends at w - 62, 8 points before the switch.
  draw_title(row, theme, title, subtitle, w - 78);
  // Centred vertically: 8 from the bottom in a 38-high row, 13 in a 48-high one. The track ends at
  // w - 16.
  draw_switch(row, theme, w - 54, (h - 22) / 2, on);
  platform::Button* button = close_row(row, command, 0, h);
  // A switch to assistive technology: named by its title, with its state.
  button->set_accessible_name(title);
  // The drawn switch is just two filled boxes, so the button has to carry the state, from the same
  // `on`.
  button->set_check(on ? platform::Button::Check::On : platform::Button::Check::Off);
  return top - h;
}

namespace {

// The text width of a disclosure or value row: 180, or up to the value's first character when
// that leaves more (the desktop's fonts run wider than the ones the widths were made for).
double title_width(const std::optional<std::string>& value) {
  // The value ends at w - 34, before the chevron. With a layout width of 400 and a value 60 wide,
  // the title gets 400 - 34 - 60 - 8 - 16 = 282; at a width of 280 the sum is 162 and the minimum
  // of 180 applies.
  double value_width = value ? widgets::fitted_width(*value, true, 12.5) : 0;
  return std::max(180.0, layout::width() - 34 - value_width - 8 - 16);
}

// The right-aligned value and the chevron of a disclosure or value row.
void draw_value_and_chevron(SettingsRow* row, const Theme& theme, double h, const std::optional<std::string>& value,
                            bool open) {
  double w = layout::width();
  if (value) {
    // The frame runs from 200 to w - 34 whatever the text's length. A title wider than 184 reaches
    // into it, but only into the part that the right-aligned text leaves free.
    platform::Label* label = widgets::make_label(row, *value, false, theme.text_secondary, true, false, false,
                                                 {200, (h - 16) / 2, w - 234, 16}, 12.5, 0);
    label->set_alignment(platform::Alignment::Right);
  }
  widgets::symbol_view(row, open ? "chevron.down" : "chevron.right", theme.faint, w - 29, (h - 13) / 2, 13);
}

}  // namespace

// The result depends on `open`: a 38-high row with three choices ends at top - 128, and at top -
// 38 when closed, where the choices are ignored.
double disclosure_row(platform::View* view, const Theme& theme, double top, const std::string& title,
                      const std::optional<std::string>& subtitle, const std::string& value,
                      const std::string& command, bool open, const std::vector<ChoiceSpec>& choices) {
  double h = row_height(subtitle.has_value());
  SettingsRow* row = open_row(view, theme, top, h);
  draw_title(row, theme, title, subtitle, title_width(value));
  draw_value_and_chevron(row, theme, h, value, open);
  close_row(row, command, 0, h)->set_accessible_name(title + ", " + value);
  double y = top - h;
  if (!open) return y;
  for (const ChoiceSpec& c : choices) {
    // Choice lines are 30 high here, in close_row and in the step of y below; the three must
    // agree.
    SettingsRow* line = open_row(view, theme, y, 30);
    // The tick sits left of the text, which starts at 44 whether or not the choice is selected, so
    // the texts stay aligned. Nothing here limits the list to one selected choice.
    if (c.selected) widgets::symbol_view(line, "checkmark", theme.text_secondary, 23, 9, 11);
    widgets::make_label(line, c.text, c.selected, theme.text_secondary, false, false, false, {44, 7, 180, 16}, 12.5,
                        0);
    // Choices may share a command and differ by tag, while the disclosure row itself sends tag 0.
    platform::Button* choice = close_row(line, c.command, c.tag, 30);
    choice->set_accessible_name(c.text);
    choice->set_check(c.selected ? platform::Button::Check::On : platform::Button::Check::Off);
    y -= 30;
  }
  return y;
}

double value_row(platform::View* view, const Theme& theme, double top, const std::string& title,
                 const std::optional<std::string>& subtitle, const std::optional<std::string>& value,
                 const std::string& command) {
  double h = row_height(subtitle.has_value());
  SettingsRow* row = open_row(view, theme, top, h);
  draw_title(row, theme, title, subtitle, title_width(value));
  draw_value_and_chevron(row, theme, h, value, false);
  // Without a value the name is the title alone, with no trailing comma. An empty string still
  // counts as a value.
  close_row(row, command, 0, h)->set_accessible_name(value ? title + ", " + *value : title);
  return top - h;
}

double group_row(platform::View* view, const Theme& theme, double top, const std::string& symbol,
                 const std::string& title, const std::string& value, const std::string& command, int tag, bool on) {
  // Fixed, as this row has no subtitle; the vertical positions below rely on it, such as 8 = (38 -
  // 22) / 2 for the switch.
  constexpr double h = 38;
  double w = layout::width();
  SettingsRow* row = open_row(view, theme, top, h);
  widgets::symbol_view(row, symbol, theme.text_tertiary, 16, 11.5, 15);
  widgets::make_label(row, title, false, theme.text, false, false, false, {42, 11, 160, 16}, 13.5, 0);
  // The title's frame ends at 202 and the value's runs from 206 to w - 64, 10 points before the
  // switch. Neither width is measured from its text, unlike in the disclosure and value rows.
  platform::Label* v =
      widgets::make_label(row, value, false, theme.text_tertiary, true, false, false, {206, 11.5, w - 270, 15}, 12, 0);
  v->set_alignment(platform::Alignment::Right);
  draw_switch(row, theme, w - 54, 8, on);
  // The tag lets several groups share one command.
  platform::Button* button = close_row(row, command, tag, h);
  button->set_accessible_name(title + ", " + value);
  button->set_check(on ? platform::Button::Check::On : platform::Button::Check::Off);
  return top - h;
}

}  // namespace druvo::ui::settings_row
