// The clean plate's own animations: the puff of dust where a tile goes and the lift of the tile
// itself. Both honour Reduce Motion by showing their end state at once.
#pragma once

#include "app/platform/view.h"

namespace druvo::ui::motion {

// Alpha 0.8, then 0 over 0.5 seconds (with Reduce Motion the view just stays at 0).
void puff(platform::View* view);

// Over `seconds`: grows the view by clamp(0.08 × its smaller side, 2, 8) on every side, moves it
// 46 points up and fades it out.
void lift(platform::View* view, double seconds);

// What `lift` ends on, for a view at `frame`.
platform::Rect lifted_frame(platform::Rect frame);

}  // namespace druvo::ui::motion
