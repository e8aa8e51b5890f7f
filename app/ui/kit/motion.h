// The small animations of the pages. Every one honours Reduce Motion by showing its end state
// at once.
#pragma once

#include "app/platform/view.h"

namespace druvo::ui::motion {

// The view's alpha to `alpha` over `seconds`.
void fade(platform::View* view, double alpha, double seconds);
// Alpha 0, then 1 over 0.22 seconds: a figure that just arrived.
void arrive(platform::View* view);
// The view's frame to `frame` over `seconds`; at once when `seconds` ≤ 0.
void glide_for(platform::View* view, platform::Rect frame, double seconds);

// Alpha 0.8, then 0 over 0.5 seconds: the puff of dust where a tile lifts (with Reduce Motion
// the view just stays at 0).
void puff(platform::View* view);
// Over `seconds`: grows the view by clamp(0.08 × its smaller side, 2, 8) on every side, moves it
// 46 points up and fades it out.
void lift(platform::View* view, double seconds);
// What `lift` ends on, for a view at `frame`.
platform::Rect lifted_frame(platform::Rect frame);

// The scan header's reclaimable bar: where its width starts and how long it takes to reach
// `target`, given whether sizes are still arriving and whether a reclaim figure just landed.
// Remembers the width for the next build of the header.
struct Glide {
  double from = 0;
  double seconds = 0;
};
Glide scan_gauge_animation(bool measuring, bool reclaim_landed, double target);
// Forgets the remembered gauge width (the surface closed, discovery started).
void forget_gauge();

// The discovery sweep: a block that moves across the header's bar while discovery runs. The
// header installs the block with the bar's left edge and width.
void install_discovery_sweep(platform::View* block, double left, double bar_width);
// One frame: the phase moves on by 1/64.8 of the bar; false when no block is installed (or
// Reduce Motion removed it).
bool advance_discovery_sweep();
// Stops the sweep and forgets the block.
void stop_discovery_sweep();
// The phase of the sweep, 0 to 1 (tests).
double discovery_sweep_phase();

}  // namespace druvo::ui::motion
