// The clean plate (DRUVOCleanPlate): the targets of a clean as crust tiles on steel. A tile
// lifts off only when its target is really gone: the can glides to it, a puff of dust, the tile
// rises and fades. Lifts queue up and play one after the other, faster while many wait.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/logic/state.h"
#include "app/platform/timer.h"
#include "app/platform/view.h"
#include "app/ui/clean/can.h"
#include "app/ui/clean/plate_state.h"
#include "app/ui/map/tile.h"

namespace druvo::ui::plate {

using Volume = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

// The entries of a clean's items: name, path as shown, scanned size and the group colour of the
// target each stands for (`targets` as they were when the clean started).
std::vector<tile::Entry> entries(const app::CleanProgress& progress, const std::vector<TargetDir>& targets);

// The laid-out tiles with the can and the puff.
struct Laid {
  std::vector<tile::TileView*> tiles;
  can::CanView* can = nullptr;
  platform::View* puff = nullptr;
};

class PlateView : public platform::View {
 public:
  PlateView(platform::View* parent, platform::Rect frame, std::vector<tile::Patch> patches,
            const app::CleanProgress& progress, bool dark, Volume volume, platform::Label* legend);

  using View::update;
  // New progress: tiles whose state changed are queued to lift (removed) or restyled; then the
  // legend is refreshed and the queue played.
  void update(const app::CleanProgress& progress);
  // Plays the next queued lift unless one is playing.
  void play();
  // The legend: "{share} · {finished}/{total} clear".
  void show_legend(const app::CleanProgress& progress);

  std::size_t queued() const { return queue_.size(); }
  bool playing() const { return playing_; }
  // Seconds the queued lifts (and the one playing) still need.
  double lifts_left() const { return plate::lifts_left(queue_.size(), playing_); }
  const std::vector<tile::Patch>& patches() const { return patches_; }
  const Laid& laid() const { return laid_; }
  // Where the can rests over a tile, kept inside the plate.
  platform::Point can_origin_over(const tile::TileView* tile) const;
  // The lift timer while one is pending (tests fire it instead of waiting).
  platform::Timer* timer() const { return timer_ && timer_->active() ? timer_.get() : nullptr; }

 protected:
  void draw(platform::Canvas& canvas) override;

 private:
  void lift_tick(double seconds);
  void next_tick();

  std::vector<tile::Patch> patches_;
  Laid laid_;
  bool dark_;
  Volume volume_;
  platform::Label* legend_;
  std::deque<std::size_t> queue_;
  bool playing_ = false;
  std::unique_ptr<platform::Timer> timer_;
};

// The plate for `frame` in `parent`, with its legend label under it. `marked`: a patch of several
// entries stands for more targets than it lists (the window's plate).
PlateView* plate_view(platform::View* parent, platform::Rect frame, const app::CleanProgress& progress,
                      const std::vector<TargetDir>& targets, bool dark, Volume volume, bool marked,
                      platform::Label* legend);

}  // namespace druvo::ui::plate
