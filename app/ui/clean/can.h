// The can (DRUVOCan): a small spray can of solvent that glides over the plate to each tile about
// to lift, its nozzle toward the tile.
#pragma once

#include "app/platform/view.h"

namespace druvo::ui::can {

inline constexpr double WIDTH = 54;
inline constexpr double HEIGHT = 64;

class CanView : public platform::View {
 public:
  CanView(platform::View* parent, platform::Point origin, bool dark);

 protected:
  void draw(platform::Canvas& canvas) override;

 private:
  bool dark_;
};

// A 54 × 64 can with its origin at `origin`, transparent to clicks.
CanView* can_view(platform::View* parent, platform::Point origin, bool dark);

// The spray leaving the nozzle: a fan of fine droplets toward the lower left, drawn into the
// can's own bounds.
void sweep(platform::Canvas& canvas, platform::Rect bounds, bool dark);

}  // namespace druvo::ui::can
