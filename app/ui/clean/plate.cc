/*
 * Turns a clean's progress into tiles on steel and plays their removal one at a time. plate_view()
 * makes the entries, has them laid out as patches and builds a PlateView with one tile per patch
 * at the same index. update() compares states and puts removed tiles in queue_; play() sends the
 * can to the front tile, lift_tick() takes that tile off the queue and lifts it, and next_tick()
 * frees the turn for the next one. playing_ spans both the glide and the lift, so a single timer_
 * serves the two.
 */
#include "app/ui/clean/plate.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

#include "app/logic/names.h"
#include "app/platform/animation.h"
#include "app/platform/appearance.h"
#include "app/ui/kit/motion.h"
#include "app/ui/map/crust.h"
#include "app/ui/text/clean_text.h"
#include "app/ui/text/pace.h"

namespace druvo::ui::plate {
namespace {

constexpr double PUFF = 46;
// Where the can sits relative to a tile's centre: its nozzle over the middle of the tile.
constexpr double CAN_DX = -6.5058;
constexpr double CAN_DY = -2.0326;
// The two shares make up one lift_seconds(): with ten tiles waiting, 0.5 s splits into a 0.19 s
// glide and a 0.31 s lift. Their sum has to stay 1, or lifts_left() no longer matches the playing
// time.
constexpr double GLIDE_SHARE = 0.38;
constexpr double LIFT_SHARE = 0.62;

// The dust cloud a lifting tile leaves for half a second.
class Puff : public platform::View {
 public:
  Puff(platform::View* parent, bool dark) : View(parent, {0, 0, PUFF, PUFF}), dark_(dark) {
    set_transparent_for_mouse(true);
    set_alpha(0);
  }

 protected:
  void draw(platform::Canvas& canvas) override {
    QPainter& p = canvas.painter();
    p.save();
    p.setPen(Qt::NoPen);
    const QPointF blobs[] = {{23, 23}, {15, 20}, {31, 21}, {19, 29}, {28, 28}, {23, 15}};
    const double radii[] = {13, 9, 9.5, 8, 8.5, 7};
    for (int i = 0; i < 6; ++i) {
      QRadialGradient g(blobs[i], radii[i]);
      QColor c = dark_ ? QColor(210, 214, 220) : QColor(236, 232, 224);
      c.setAlphaF(0.85f);
      g.setColorAt(0, c);
      // Fades to the same colour at zero opacity, so the rim thins out without changing hue.
      c.setAlphaF(0);
      g.setColorAt(1, c);
      p.setBrush(g);
      p.drawEllipse(blobs[i], radii[i], radii[i]);
    }
    p.restore();
  }

 private:
  bool dark_;
};

platform::Point centre_of(const platform::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

}  // namespace

// One entry per item in the same order, since patch_state() uses a patch's indices on
// progress.items. An item whose index lies past the targets keeps the grey colour and an empty
// path.
std::vector<tile::Entry> entries(const app::CleanProgress& progress, const std::vector<TargetDir>& targets) {
  std::vector<tile::Entry> out;
  out.reserve(progress.items.size());
  for (const app::CleanItem& item : progress.items) {
    tile::Entry e{item.name, "", item.size, platform::Rgb::bytes(128, 134, 144)};
    if (item.index < targets.size()) {
      e.detail = app::names::display_path(targets[item.index].path);
      e.colour = tile::group_colour(targets[item.index].group());
      e.group = targets[item.index].group();
    }
    out.push_back(std::move(e));
  }
  return out;
}

PlateView::PlateView(platform::View* parent, platform::Rect frame, std::vector<tile::Patch> patches,
                     const app::CleanProgress& progress, bool dark, Volume volume, platform::Label* legend)
    : View(parent, frame), patches_(std::move(patches)), dark_(dark), volume_(volume), legend_(legend) {
  set_name("DRUVOCleanPlate");
  for (const tile::Patch& p : patches_) {
    tile::TileView* t = tile::tile_view(this, p, patch_state(p, progress.items), dark);
    // A target already gone when the plate is built (a rebuild mid-run, the done page) has lifted
    // off: its well shows bare steel, as after a lift.
    if (t->state() == tile::State::Removed) t->set_alpha(0);
    laid_.tiles.push_back(t);
  }
  // The can waits over the first tile already gone, else in the lower right corner.
  platform::Point origin{frame.width - 66.5058, 7.9348};
  for (tile::TileView* t : laid_.tiles) {
    if (t->state() == tile::State::Removed) {
      origin = can_origin_over(t);
      break;
    }
  }
  // The inner max keeps the upper bound at 0 or more when the plate is smaller than the can;
  // std::clamp needs its low bound not to exceed the high one.
  origin.x = std::clamp(origin.x, 0.0, std::max(frame.width - can::WIDTH, 0.0));
  origin.y = std::clamp(origin.y, 0.0, std::max(frame.height - can::HEIGHT, 0.0));
  laid_.can = can::can_view(this, origin, dark);
  laid_.puff = new Puff(this, dark);
  laid_.puff->show();
  show_legend(progress);
}

platform::Point PlateView::can_origin_over(const tile::TileView* tile) const {
  platform::Point c = centre_of(tile->frame());
  platform::Rect b = bounds();
  return {std::clamp(c.x + CAN_DX, 0.0, std::max(b.width - can::WIDTH, 0.0)),
          std::clamp(c.y + CAN_DY, 0.0, std::max(b.height - can::HEIGHT, 0.0))};
}

void PlateView::draw(platform::Canvas& canvas) {
  std::vector<platform::Rect> wells;
  wells.reserve(patches_.size());
  // Wells come from the patches rather than the tiles, so the steel keeps its hollows after a tile
  // has gone.
  for (const tile::Patch& p : patches_) wells.push_back(p.rect);
  crust::paint_steel(canvas, bounds(), wells, dark_);
}

void PlateView::update(const app::CleanProgress& progress) {
  std::size_t n = std::min(laid_.tiles.size(), patches_.size());
  for (std::size_t i = 0; i < n; ++i) {
    tile::TileView* t = laid_.tiles[i];
    tile::State now = patch_state(patches_[i], progress.items);
    if (now == t->state()) continue;
    if (now == tile::State::Removed) {
      if (platform::reduce_motion()) {
        t->set_state(now);
        t->set_alpha(0);
      } else if (std::find(queue_.begin(), queue_.end(), i) == queue_.end()) {
        // Queued at most once: the tile keeps its old state until lift_tick(), so further updates
        // find the same difference again.
        queue_.push_back(i);
      }
    } else {
      t->set_state(now);
      platform::fade(t, tile::alpha_for(now), 0.3);
    }
  }
  show_legend(progress);
  play();
}

void PlateView::play() {
  if (queue_.empty() || playing_) return;
  playing_ = true;
  // The length is fixed here, counting the tile about to lift, and handed on to the lift; tiles
  // queued during the glide speed up only later lifts.
  double each = lift_seconds(queue_.size());
  tile::TileView* t = laid_.tiles[queue_.front()];
  platform::Point to = can_origin_over(t);
  laid_.can->raise();
  platform::move(laid_.can, {to.x, to.y, can::WIDTH, can::HEIGHT}, GLIDE_SHARE * each);
  double lift = LIFT_SHARE * each;
  timer_ = platform::Timer::start_call(GLIDE_SHARE * each, [this, lift] { lift_tick(lift); }, false);
}

void PlateView::lift_tick(double seconds) {
  if (queue_.empty()) {
    playing_ = false;
    return;
  }
  tile::TileView* t = laid_.tiles[queue_.front()];
  queue_.pop_front();
  platform::Point c = centre_of(t->frame());
  laid_.puff->set_frame({c.x - PUFF / 2, c.y - PUFF / 2, PUFF, PUFF});
  laid_.puff->raise();
  laid_.can->raise();
  motion::puff(laid_.puff);
  t->set_state(tile::State::Removed);
  // Raised last, so the tile rises over the can and the dust.
  t->raise();
  motion::lift(t, seconds);
  timer_ = platform::Timer::start_call(seconds, [this] { next_tick(); }, false);
}

void PlateView::next_tick() {
  playing_ = false;
  if (visible()) {
    play();
  } else {
    // Off screen the waiting lifts are dropped, but their tiles keep their old state, so a later
    // update() queues them again.
    queue_.clear();
  }
}

void PlateView::show_legend(const app::CleanProgress& progress) {
  if (legend_ == nullptr) return;
  std::string text = crust::share_line(clean_text::still_to_free(progress), volume_) + " · " +
                     std::to_string(clean_text::cleared_count(progress)) + "/" +
                     std::to_string(progress.total) + " clear";
  // Only the text changes; the label's other attributes are carried over.
  platform::AttributedText t = legend_->text_attributes();
  t.text = text;
  legend_->set_text(t);
}

PlateView* plate_view(platform::View* parent, platform::Rect frame, const app::CleanProgress& progress,
                      const std::vector<TargetDir>& targets, bool dark, Volume volume, bool marked,
                      platform::Label* legend) {
  std::vector<tile::Patch> patches = tile::patches(entries(progress, targets), frame.width, frame.height);
  if (marked) {
    // Has to come before the constructor, which reads it: a gathered patch turns Dim, not Removed,
    // when its listed items are gone, so it never lifts.
    for (tile::Patch& p : patches) p.more = p.indices.size() > 1;
  }
  auto* view = new PlateView(parent, frame, std::move(patches), progress, dark, volume, legend);
  view->show();
  return view;
}

}  // namespace druvo::ui::plate
