// The list's check box: a 15 × 15 box (off, mixed with a dash, on in the accent colour with a
// white tick) under an invisible button that sends the box's command with its tag.
#pragma once

#include <string>

#include "app/platform/controls.h"
#include "app/platform/view.h"
#include "app/ui/kit/theme.h"

namespace druvo::ui {

class CheckBox {
 public:
  enum State { Off = 0, Mixed = 1, On = 2 };

  CheckBox(platform::View* parent, double x, double y, State state, const std::string& command, int tag,
           const Theme& theme);

  void set(State state);
  State state() const { return state_; }
  platform::Button* button() const { return button_; }
  platform::FillBox* box() const { return box_; }
  platform::FillBox* dash() const { return dash_; }

 private:
  platform::FillBox* box_;
  platform::FillBox* dash_;
  platform::Button* button_;
  State state_ = Off;
  // The three colours it paints with, not the whole theme: a long list has one per row.
  Rgb accent_;
  Rgb fill_;
  Rgb control_;
};

namespace checkbox {
// A check box at (x, y) in `parent`; owned by the parent view (destroyed with it).
CheckBox* checkbox(platform::View* parent, double x, double y, CheckBox::State state, const std::string& command, int tag,
                   const Theme& theme);
}  // namespace checkbox

}  // namespace druvo::ui
