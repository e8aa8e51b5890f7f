/*
 * Builds a check box from a filled box, a dash and a button over both. The constructor makes the
 * parts and leaves the painting to set, which later changes of state use too, so a new box and an
 * updated one look alike.
 */
#include "app/ui/kit/checkbox.h"

#include <QObject>

#include "app/ui/kit/style.h"
#include "app/ui/kit/widgets.h"

namespace druvo::ui {

CheckBox::CheckBox(platform::View* parent, double x, double y, State state, const std::string& command, int tag,
                   const Theme& theme)
    : accent_(theme.accent), fill_(theme.fill), control_(theme.control) {
  box_ = widgets::add_fill(parent, theme.fill, {x, y, 15, 15}, 0.78, 4);
  // Centred in the 15-point box: (15 - 9) / 2 = 3 and (15 - 2) / 2 = 6.5.
  dash_ = widgets::add_fill(parent, theme.accent, {x + 3, y + 6.5, 9, 2}, 1, 1);
  button_ = new platform::Button(parent, {x, y, 15, 15}, command, tag);
  button_->show();
  set(state);
}

void CheckBox::set(State state) {
  state_ = state;
  if (state == On) {
    box_->set_colour(accent_.with_alpha(1));
    box_->set_border(0, {});
    button_->set_title(style::attributed("✓", fixed::KNOB_WHITE, true, 10));
  } else {
    // Off and Mixed share this look; the dash tells them apart.
    box_->set_colour(fill_.with_alpha(0.78));
    box_->set_border(1, control_);
    button_->set_title(std::nullopt);
  }
  dash_->set_visible(state == Mixed);
  using Check = platform::Button::Check;
  button_->set_check(state == On ? Check::On : state == Mixed ? Check::Mixed : Check::Off);
}

namespace checkbox {

CheckBox* checkbox(platform::View* parent, double x, double y, CheckBox::State state, const std::string& command, int tag,
                   const Theme& theme) {
  // Callers must not delete the result, and must drop it once the button is gone.
  auto* box = new CheckBox(parent, x, y, state, command, tag, theme);
  // The record lives as long as its button.
  box->button()->on_destroyed([box] { delete box; });
  return box;
}

}  // namespace checkbox
}  // namespace druvo::ui
