// The rows of the settings page. Every row is a SettingsRow (a view with a hover highlight)
// under a transparent button that covers it and sends the row's command and tag; the row kinds
// draw their title, subtitle, value and switch into it. Each kind returns the top of the next
// row. Widths follow the content width of the build (layout::width()).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/platform/controls.h"
#include "app/platform/view.h"
#include "app/ui/kit/theme.h"

namespace druvo::ui::settings_row {

// One row: a `fill` highlight over the whole row, hidden until the pointer enters.
class SettingsRow : public platform::View {
 public:
  SettingsRow(platform::View* parent, platform::Rect frame, const Theme& theme);
  bool highlighted() const;

 protected:
  void mouse_entered() override;
  void mouse_exited() override;

 private:
  platform::FillBox* highlight_;
};

// A new row at (0, top − height, width, height) in `view`.
SettingsRow* open_row(platform::View* view, const Theme& theme, double top, double height);
// The row's click target: a borderless, untitled button over the whole row.
platform::Button* close_row(SettingsRow* row, const std::string& command, int tag, double height);

// The title (13.5 points, `text`), and under it the subtitle (11.5 points, `text_tertiary`)
// when there is one; `width` is the text width.
void draw_title(SettingsRow* row, const Theme& theme, const std::string& title,
                const std::optional<std::string>& subtitle, double width);

// The height of a row with or without a subtitle: 48 or 38.
double row_height(bool has_subtitle);

// A switch: the 38 × 22 track (`accent` on, `border` off) with its white knob, at (x, y).
void draw_switch(platform::View* row, const Theme& theme, double x, double y, bool on);

double switch_row(platform::View* view, const Theme& theme, double top, const std::string& title,
                  const std::optional<std::string>& subtitle, const std::string& command, bool on);

// One line of an open disclosure list.
struct ChoiceSpec {
  std::string text;
  std::string command;
  int tag = 0;
  bool selected = false;
};

// A row showing its value and a chevron; a click opens or closes its list. When `open`, the
// choices follow as 30-high rows, the selected one ticked and bold.
double disclosure_row(platform::View* view, const Theme& theme, double top, const std::string& title,
                      const std::optional<std::string>& subtitle, const std::string& value,
                      const std::string& command, bool open, const std::vector<ChoiceSpec>& choices);

// Like a disclosure row without choices: the value only when given, always the right chevron.
double value_row(platform::View* view, const Theme& theme, double top, const std::string& title,
                 const std::optional<std::string>& subtitle, const std::optional<std::string>& value,
                 const std::string& command);

// A scan group: its symbol, title, value text and switch.
double group_row(platform::View* view, const Theme& theme, double top, const std::string& symbol,
                 const std::string& title, const std::string& value, const std::string& command, int tag, bool on);

}  // namespace druvo::ui::settings_row
