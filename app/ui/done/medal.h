// The done page's medal (DRUVODoneMedal): a struck gold disc with a check mark, a sheen that
// sweeps across it for a few seconds and a sparkle that swells and fades with it.
#pragma once

#include <memory>

#include "app/platform/timer.h"
#include "app/platform/view.h"

namespace druvo::ui::medal {

// Sheen ticks before the timer stops (about 8 seconds at 36 a second).
inline constexpr int SHEEN_TICKS = 290;
inline constexpr double SHEEN_INTERVAL = 1.0 / 36.0;

class Medal : public platform::View {
 public:
  Medal(platform::View* parent, platform::Rect frame, bool dark, bool reduce_motion);

  // One frame of the sheen: phase + 1/72 (wrapping), tick + 1; the sheen stops after its last
  // tick.
  void sheen_tick();
  double phase() const { return phase_; }
  int ticks() const { return ticks_; }

 protected:
  void draw(platform::Canvas& canvas) override;

 private:
  double phase_;
  int ticks_ = 0;
  bool dark_;
  bool reduce_motion_;
};

// A medal at `frame`; with Reduce Motion its phase stays 0.5.
Medal* medal(platform::View* parent, platform::Rect frame, bool dark);

// A four-pointed star centred at (cx, cy) reaching `size` from its centre.
platform::Path star(double cx, double cy, double size);

// SHEEN: starts the medal's sheen timer (every 1/36 second), unless Reduce Motion is on;
// `stop_sheen` stops any timer still running.
void start_sheen(Medal* medal);
void stop_sheen();
// The running sheen timer, if any (tests).
platform::Timer* sheen_timer();

}  // namespace druvo::ui::medal
