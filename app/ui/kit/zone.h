// A band of a page that can be repainted alone: a child view across the content width at a given
// y and height. Repainting removes everything in it and draws it again with WIDTH set to the
// width the zone was made with.
#pragma once

#include <functional>

#include "app/platform/view.h"

namespace druvo::ui {

class Zone {
 public:
  using Draw = std::function<void(platform::View* band)>;

  Zone() = default;
  // A new band (layout::width() wide) at `y` in `parent`, drawn once by `draw`.
  Zone(platform::View* parent, double y, double height, const Draw& draw);

  // Empties the band and draws it again; false when the band is gone.
  bool repaint(const Draw& draw);

  platform::View* view() const { return view_; }
  double height() const { return height_; }
  double width() const { return width_; }
  bool alive() const { return !view_.isNull(); }

 private:
  platform::ItemPtr<platform::View> view_;
  double height_ = 0;
  double width_ = 0;
};

}  // namespace druvo::ui
