/*
 * Works out where a lifted view ends and starts the animations; lift gives its move and its fade
 * the same duration.
 */
#include "app/ui/lift.h"

#include <algorithm>

#include "app/platform/animation.h"
#include "app/platform/appearance.h"

namespace druvo::ui::motion {

void puff(platform::View* view) {
  if (platform::reduce_motion()) {
    view->set_alpha(0);
    return;
  }
  view->set_alpha(0.8);
  platform::animate(view, "alpha", 0.0, 0.5, {}, platform::Easing::EaseOut);
}

platform::Rect lifted_frame(platform::Rect f) {
  // A 100 × 60 view gives 0.08 × 60 = 4.8, so it ends 109.6 × 69.6, with x 4.8 lower and y 41.2
  // higher.
  double g = std::clamp(0.08 * std::min(f.width, f.height), 2.0, 8.0);
  return {f.x - g, f.y - g + 46, f.width + 2 * g, f.height + 2 * g};
}

void lift(platform::View* view, double seconds) {
  platform::Rect to = lifted_frame(view->frame());
  platform::move(view, to, seconds);
  platform::animate(view, "alpha", 0.0, seconds, {}, platform::Easing::EaseIn);
}

}  // namespace druvo::ui::motion
