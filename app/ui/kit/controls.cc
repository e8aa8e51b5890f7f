/*
 * Builds the views' buttons and the days slider, each given a command and a tag and shown before
 * it is returned. Plates, symbols and labels are separate views added to the parent, so moving or
 * hiding a returned button does not take them along.
 */
#include "app/ui/kit/controls.h"

#include <algorithm>
#include <string>

#include "app/ui/kit/style.h"
#include "app/ui/kit/widgets.h"

namespace druvo::ui::controls {

Button* text_button(platform::View* parent, const std::string& title, const std::string& command, int tag,
                    Rgb colour, double x, double y, double width) {
  auto* button = new Button(parent, {x, y, width, 22}, command, tag);
  button->set_title(style::attributed(title, colour, false, 12.5));
  button->show();
  return button;
}

Button* text_button_underlined(platform::View* parent, const std::string& title, const std::string& command,
                               int tag, Rgb colour, double x, double y, double width) {
  Button* button = text_button(parent, title, command, tag, colour, x, y, width);
  // text_button has already set the plain title; this replaces it with the same text underlined,
  // so size and weight must match the ones used there.
  platform::AttributedText underlined = style::attributed(title, colour, false, 12.5);
  underlined.underline = true;
  button->set_title(underlined);
  return button;
}

Button* filled_button(platform::View* parent, const std::string& title, const std::string& command, int tag,
                      Rgb fill, Rgb title_colour, double x, double y, double width) {
  widgets::add_fill(parent, fill, {x, y, width, 34}, 1, 8);
  auto* button = new Button(parent, {x, y, width, 34}, command, tag);
  button->set_title(style::attributed(title, title_colour, true, 13.5));
  button->show();
  return button;
}

Button* clean_button(platform::View* parent, const std::optional<CleanFigure>& figure, const std::string& command,
                     int tag, const Theme& theme, double x, double y, double width) {
  Rgb colour = figure ? theme.navy : theme.text_tertiary;
  std::string text = figure ? "Clean " + std::to_string(figure->count) + " selected" : "Measuring…";
  if (figure) widgets::add_fill(parent, theme.yellow, {x, y, width, 34}, 1, 8);

  double t = widgets::fitted_width(text, false, 13.5);
  double s = figure ? widgets::fitted_width(figure->size_text, true, 12.5) : 0;
  // 21 is the 13-point symbol and 8 points after it, 10 the gap before the size. With width 200, t
  // = 100 and s = 40 the content is 171: from x, the symbol starts at 14.5, the text at 35.5 and
  // the size at 145.5, which leaves 14.5 on the right.
  double content = figure ? t + 21 + s + 10 : t;
  double h = x + std::max((width - content) / 2, 0.0);
  if (figure) {
    widgets::symbol_view(parent, "trash", colour, h, y + 10, 13);
    h += 21;
  }
  widgets::make_label(parent, text, false, colour, false, false, false, {h, y + 8, t + 2, 18}, 13.5, 0);
  if (figure) {
    platform::Label* size = widgets::make_label(parent, figure->size_text, false, colour, true, false, false,
                                                {h + t + 10, y + 9, s + 2, 16}, 12.5, 0);
    // Starts from the label's own attributes so that only the colour changes.
    platform::AttributedText faded = size->text_attributes();
    faded.colour = colour.with_alpha(0.7);
    size->set_text(faded);
  }
  auto* button = new Button(parent, {x, y, width, 34}, command, tag);
  // The button has no title, the words being separate labels, so its accessible name has to repeat
  // them.
  button->set_accessible_name(figure ? text + ", " + figure->size_text : text);
  button->set_enabled(figure.has_value());
  button->show();
  return button;
}

Slider* days_slider(platform::View* parent, std::uint64_t days, const std::string& command, int tag, double x,
                    double y, double width) {
  // Only the slider's position is capped: 45 days shows as 30, and nothing here writes the 30
  // back.
  double value = double(std::min<std::uint64_t>(days, 30));
  auto* slider = new Slider(parent, {x, y, width, 22}, 0, 30, value, command, tag);
  slider->native()->setAccessibleName(QStringLiteral("Keep builds newer than, in days"));
  slider->show();
  return slider;
}

}  // namespace druvo::ui::controls
