/*
 * Drives a real PlateView on a shown host and checks tiles, can, legend and animation lengths.
 * waiting() and all_removed() make the progress before and after a clean, and make() builds the
 * page around the plate. Lifts are stepped by firing the plate's pending timer by hand, so no test
 * waits for real time.
 */
#include "app/ui/clean/plate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPropertyAnimation>

#include "app/platform/animation.h"
#include "app/platform/host.h"
#include "app/platform/appearance.h"
#include "app/ui/kit/widgets.h"

namespace druvo::ui::plate {
namespace {

using app::CleanItem;
using app::CleanProgress;
using app::ItemState;

// Sizes fall with the index: ten items run from 10000 down to 1000 and add up to 55000.
CleanProgress waiting(std::size_t n) {
  CleanProgress p;
  for (std::size_t i = 0; i < n; ++i) p.items.push_back(CleanItem{"t" + std::to_string(i), i, 1000 * (n - i), 0, ItemState::Waiting});
  p.total = n;
  return p;
}

CleanProgress all_removed(CleanProgress p) {
  for (CleanItem& item : p.items) {
    item.state = ItemState::Removed;
    item.freed = item.size;
    p.freed += item.size;
  }
  p.removed = p.total;
  return p;
}

int duration_ms(const platform::View* target, const char* property) {
  return platform::animation_duration_ms(target, property);
}

class PlateTest : public ::testing::Test {
 protected:
  // Motion is forced on, so the machine's own setting can't decide which branch of update() runs;
  // TearDown() hands the choice back.
  void SetUp() override { platform::set_reduce_motion_override(false); }
  void TearDown() override {
    platform::set_reduce_motion_override(std::nullopt);
    host.set_root(nullptr);
    // The page goes at the next turn of the event loop: let it come.
    QCoreApplication::processEvents();
  }

  PlateView* make(const CleanProgress& p, platform::Rect frame = {16, 154, 348, 190}) {
    page = new platform::View(nullptr, {0, 0, 380, 480});
    // The legend has to exist before the plate, whose constructor already writes to it.
    legend = widgets::make_label(page, "", false, {}, true, false, false, {16, 134, 348, 16}, 11, 0);
    // No targets are passed, so the entries take the grey fallback. The volume's 100000 is the
    // whole that the legend's share refers to: 55000 waiting gives 55%.
    PlateView* plate = plate_view(page, frame, p, {}, false, std::make_pair(std::uint64_t(50), std::uint64_t(100000)),
                                  false, legend);
    // Shown by a surface: the plate plays only while on screen.
    host.resize(380, 480);
    host.set_root(page);
    host.show();
    return plate;
  }

  platform::Host host;
  platform::View* page = nullptr;
  platform::Label* legend = nullptr;
};

TEST_F(PlateTest, TenTilesRemovedAtOnceLiftOneAfterAnotherFasterWhileMany) {
  CleanProgress p = waiting(10);
  PlateView* plate = make(p);
  ASSERT_EQ(plate->laid().tiles.size(), 10u);
  EXPECT_EQ(legend->text_attributes().text, "55% of the volume is crust · 0/10 clear");
  platform::Point can_start{plate->laid().can->frame().x, plate->laid().can->frame().y};

  plate->update(all_removed(p));
  // The legend follows the progress, not the animation: it reads 10/10 while all ten tiles are
  // still queued.
  EXPECT_EQ(legend->text_attributes().text, "under 0.01% of the volume is crust · 10/10 clear");
  EXPECT_TRUE(plate->playing());
  EXPECT_EQ(plate->queued(), 10u);
  EXPECT_DOUBLE_EQ(plate->lifts_left(), 1 + 3 + 0.75 + 0.6 + 2.5);
  // The can glides to the first tile in 0.38 of a half-length lift.
  EXPECT_EQ(duration_ms(plate->laid().can, "frameRect"), 190);
  (void)can_start;

  std::vector<tile::TileView*> order;
  // Each round fires the timer twice, for the end of the glide and the end of the lift, so ten
  // rounds are enough; the bound of 40 only stops a plate that never finishes.
  for (int step = 0; step < 40 && (plate->timer() != nullptr); ++step) {
    std::size_t before = plate->queued();
    // Tiles are queued in index order, so with 10 waiting tile 0 is next and with 4 waiting it is
    // tile 6.
    tile::TileView* next = before ? plate->laid().tiles[10 - before] : nullptr;
    plate->timer()->fire();  // the glide ends: the tile lifts
    if (plate->queued() < before) {
      order.push_back(next);
      EXPECT_EQ(next->state(), tile::State::Removed);
      int lift = duration_ms(next, "alpha");
      // 620 ms is the lift's 0.62 share of a full second. `before` still counts the lifting tile,
      // as play() does: with 4 waiting the lift takes 0.75 × 620 = 465 ms.
      EXPECT_EQ(lift, int(std::lround(620 * lift_seconds(before)))) << "lift with " << before << " waiting";
    }
    if (plate->timer() != nullptr) plate->timer()->fire();  // the lift ends: the next one starts
  }
  ASSERT_EQ(order.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(order[i], plate->laid().tiles[i]) << "tiles lift in queue order";
  EXPECT_FALSE(plate->playing());
  EXPECT_EQ(plate->lifts_left(), 0);
}

TEST_F(PlateTest, WithReduceMotionRemovedTilesVanishAtOnceAndTheCanStays) {
  platform::set_reduce_motion_override(true);
  CleanProgress p = waiting(4);
  PlateView* plate = make(p);
  platform::Rect can = plate->laid().can->frame();
  plate->update(all_removed(p));
  EXPECT_EQ(plate->queued(), 0u);
  EXPECT_FALSE(plate->playing());
  EXPECT_EQ(plate->lifts_left(), 0);
  for (tile::TileView* t : plate->laid().tiles) {
    EXPECT_EQ(t->state(), tile::State::Removed);
    EXPECT_EQ(t->alpha(), 0);
  }
  // With nothing queued, play() returns before it moves the can.
  EXPECT_EQ(plate->laid().can->frame(), can);
}

TEST_F(PlateTest, CanStartsOverTheFirstRemovedTileInsideThePlate) {
  CleanProgress p = waiting(3);
  PlateView* fresh = make(p);
  // 348 - 66.5058 is 281.4942, below the limit of 348 - 54 = 294, so clamping leaves the resting
  // place alone.
  EXPECT_EQ(fresh->laid().can->frame(), (platform::Rect{348 - 66.5058, 7.9348, 54, 64}));
  delete page;
  page = nullptr;
  // The item is already removed when the second plate is built, so this goes through the
  // constructor and not through update(). The test counts on each item having its own tile in item
  // order.
  p.items[1].state = ItemState::Removed;
  PlateView* plate = make(p);
  tile::TileView* gone = plate->laid().tiles[1];
  platform::Point want = plate->can_origin_over(gone);
  EXPECT_EQ(plate->laid().can->frame().x, want.x);
  EXPECT_EQ(plate->laid().can->frame().y, want.y);
  EXPECT_GE(want.x, 0);
  EXPECT_LE(want.x, 348 - 54);
  EXPECT_LE(want.y, 190 - 64);
  // A plate built after its target went (a rebuild, the done page) shows that well as bare steel,
  // not as a tile still lying there; the others keep their crust.
  EXPECT_EQ(gone->alpha(), 0);
  EXPECT_EQ(plate->laid().tiles[0]->alpha(), 1);
}

TEST_F(PlateTest, OtherStatesRestyleWithoutLifting) {
  CleanProgress p = waiting(2);
  PlateView* plate = make(p);
  p.items[0].state = ItemState::Removing;
  p.items[1].state = ItemState::LeftInPlace;
  plate->update(p);
  EXPECT_EQ(plate->queued(), 0u);
  EXPECT_EQ(plate->laid().tiles[0]->state(), tile::State::Removing);
  EXPECT_EQ(plate->laid().tiles[1]->state(), tile::State::Left);
  // The 0.3 s fade that update() gives to states other than Removed.
  EXPECT_EQ(duration_ms(plate->laid().tiles[1], "alpha"), 300);
}

TEST_F(PlateTest, BadInputStaysInsideThePlate) {
  // Two thousand targets, one of a petabyte, some empty: every tile inside, none negative.
  CleanProgress p;
  // Item 3 holds 2^50 bytes and every seventh item from 0 on is empty, which strains the layout at
  // both ends of the scale.
  for (std::size_t i = 0; i < 2000; ++i) p.items.push_back(CleanItem{"t", i, i == 3 ? (std::uint64_t(1) << 50) : (i % 7 ? 1024 : 0), 0, ItemState::Waiting});
  p.total = p.items.size();
  PlateView* plate = make(p);
  // Far fewer tiles than items, so many entries have to share a patch.
  EXPECT_LE(plate->laid().tiles.size(), 40u);
  for (tile::TileView* t : plate->laid().tiles) {
    platform::Rect f = t->frame();
    EXPECT_GE(f.width, 0.5);
    EXPECT_GE(f.height, 0.5);
    EXPECT_GE(f.x, 0);
    // The small allowance covers floating-point rounding where a tile touches the far edge.
    EXPECT_LE(f.max_x(), 348 + 1e-6);
    EXPECT_LE(f.max_y(), 190 + 1e-6);
  }
}

}  // namespace
}  // namespace druvo::ui::plate
