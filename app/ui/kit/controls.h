// Controls of the views: text buttons, filled buttons, the clean button and the days slider.
// Each sends its command, with its tag, to the application's one command handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/platform/controls.h"
#include "app/ui/kit/theme.h"

namespace druvo::ui::controls {

using platform::Button;
using platform::Slider;

// A borderless button at (x, y, width, 22) titled `title` in `colour`, regular 12.5 points.
Button* text_button(platform::View* parent, const std::string& title, const std::string& command, int tag,
                    Rgb colour, double x, double y, double width);
// The same with the title underlined.
Button* text_button_underlined(platform::View* parent, const std::string& title, const std::string& command,
                               int tag, Rgb colour, double x, double y, double width);

// A `fill` box at (x, y, width, 34) with corner radius 8, under a borderless button of the same
// frame titled in bold 13.5 points in `title_colour`.
Button* filled_button(platform::View* parent, const std::string& title, const std::string& command, int tag,
                      Rgb fill, Rgb title_colour, double x, double y, double width);

// What the clean button shows once the selection is measured.
struct CleanFigure {
  std::string size_text;  // what cleaning frees, as the views write sizes
  std::uint64_t count = 0;
  friend bool operator==(const CleanFigure&, const CleanFigure&) = default;
};

// The clean button at (x, y, width, 34): with a figure, a yellow plate with a trash symbol,
// "Clean {count} selected" and the size, enabled; without one, "Measuring…" and disabled. The
// content is centred, or starts at the left edge when the button is narrower than it.
Button* clean_button(platform::View* parent, const std::optional<CleanFigure>& figure, const std::string& command,
                     int tag, const Theme& theme, double x, double y, double width);

// The keep-days slider at (x, y, width, 22): 0 to 30 days, showing min(days, 30); sends its
// command once, when released.
Slider* days_slider(platform::View* parent, std::uint64_t days, const std::string& command, int tag, double x,
                    double y, double width);

}  // namespace druvo::ui::controls
