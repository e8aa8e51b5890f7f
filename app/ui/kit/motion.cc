/*
 * Moves and fades views, and keeps the state that has to outlast a rebuild: the last gauge width
 * and the discovery sweep. A rebuilt header can therefore go on from where the old one stood.
 * Under reduced motion puff and glide_for jump to their end state, and the sweep hides its block.
 */
#include "app/ui/kit/motion.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/platform/animation.h"
#include "app/platform/appearance.h"

namespace druvo::ui::motion {
namespace {

constexpr double SWEEP_WIDTH = 38;
constexpr double SWEEP_STEP = 1 / 64.8;

// Main-thread slots: the gauge width drawn last, and the sweep block with its bar.
std::optional<double> GAUGE;
struct Sweep {
  platform::ItemPtr<platform::View> block;
  double left = 0;
  double width = 0;
  double phase = 0;
};
Sweep SWEEP;

void place_sweep() {
  if (SWEEP.block.isNull()) return;
  platform::Rect f = SWEEP.block->frame();
  // At phase 0 the block stands just left of the bar, and phase 1 would put it just past the right
  // end. With left 16 and width 348 it runs from -22 towards 364, and is at 171 at phase 0.5.
  f.x = SWEEP.left - SWEEP_WIDTH + (SWEEP.width + SWEEP_WIDTH) * SWEEP.phase;
  SWEEP.block->set_frame(f);
}

}  // namespace

void fade(platform::View* view, double alpha, double seconds) { platform::fade(view, alpha, seconds); }

void puff(platform::View* view) {
  if (platform::reduce_motion()) {
    view->set_alpha(0);
    return;
  }
  view->set_alpha(0.8);
  platform::animate(view, "alpha", 0.0, 0.5, {}, platform::Easing::EaseOut);
}

platform::Rect lifted_frame(platform::Rect f) {
  // Grows by 8 % of the shorter side, kept within 2 to 8 points: a 100 × 50 frame gains 4 on each
  // side while its centre rises by 46.
  double g = std::clamp(0.08 * std::min(f.width, f.height), 2.0, 8.0);
  return {f.x - g, f.y - g + 46, f.width + 2 * g, f.height + 2 * g};
}

void lift(platform::View* view, double seconds) {
  platform::Rect to = lifted_frame(view->frame());
  platform::move(view, to, seconds);
  platform::animate(view, "alpha", 0.0, seconds, {}, platform::Easing::EaseIn);
}

void arrive(platform::View* view) {
  if (auto* v = dynamic_cast<platform::View*>(view)) {
    v->set_alpha(0);
    platform::fade(v, 1, 0.22);
  }
}

void glide_for(platform::View* view, platform::Rect frame, double seconds) {
  if (seconds <= 0 || platform::reduce_motion()) {
    view->set_frame(frame);
    return;
  }
  platform::move(view, frame, seconds);
}

Glide scan_gauge_animation(bool measuring, bool reclaim_landed, double target) {
  Glide g;
  if (!GAUGE) {
    g = {0, 0.6};  // first sight: grow from nothing
  } else if (reclaim_landed) {
    g = {*GAUGE, 0.5};
  } else if (measuring) {
    g = {*GAUGE, 0.3};
  } else {
    // A change of half a point or less gets 0 seconds, which glide_for places at once.
    g = {*GAUGE, std::abs(*GAUGE - target) > 0.5 ? 0.3 : 0};
  }
  // Stored as if already reached: a redraw during a glide starts from this target, not from the
  // width on screen.
  GAUGE = target;
  return g;
}

void forget_gauge() { GAUGE.reset(); }

void install_discovery_sweep(platform::View* block, double left, double bar_width) {
  if (platform::reduce_motion()) {
    block->hide();
    SWEEP.block = nullptr;
    return;
  }
  // Keeping the phase lets the sweep go on in a rebuilt block instead of starting over.
  double phase = SWEEP.phase;
  SWEEP = Sweep{block, left, bar_width, phase};
  place_sweep();
}

bool advance_discovery_sweep() {
  if (SWEEP.block.isNull()) return false;
  if (platform::reduce_motion()) {
    SWEEP.block->hide();
    SWEEP.block = nullptr;
    return false;
  }
  SWEEP.phase = std::fmod(SWEEP.phase + SWEEP_STEP, 1.0);
  place_sweep();
  return true;
}

// Also resets the phase, so the next sweep starts from the left.
void stop_discovery_sweep() {
  SWEEP.block = nullptr;
  SWEEP.phase = 0;
}

double discovery_sweep_phase() { return SWEEP.phase; }

}  // namespace druvo::ui::motion
