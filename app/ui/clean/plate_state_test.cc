/*
 * Pins down the plate's rules without building a view: which item states win within a patch, how
 * opaque each tile state is, and how lift times add up as the queue shrinks.
 */
#include "app/ui/clean/plate_state.h"

#include <gtest/gtest.h>

namespace druvo::ui::plate {
namespace {

using app::CleanItem;
using app::ItemState;
using tile::State;

TEST(PlateStateTest, PatchStateTable) {
  const auto W = ItemState::Waiting, G = ItemState::Removing, R = ItemState::Removed, P = ItemState::Partial,
             F = ItemState::Failed, L = ItemState::LeftInPlace;
  struct Case {
    std::vector<ItemState> states;
    bool more;
    State want;
  };
  // The pairs {R, P, F} and {R, F, P} differ only in order and show that the first item not
  // removed decides. In the last row `more` has no effect, as it counts only when all items are
  // removed.
  const Case cases[] = {
      {{}, false, State::Dim},
      {{R}, false, State::Removed},
      {{R, R}, true, State::Dim},       // all gone behind a gathered patch
      {{R, R}, false, State::Removed},
      {{W}, false, State::Full},
      {{R, W, G}, true, State::Full},   // any queued item keeps it whole
      {{R, G}, false, State::Removing},
      {{R, P, F}, false, State::Partial},
      {{R, F, P}, false, State::Failed},
      {{L, R}, true, State::Left},
  };
  for (const Case& c : cases) {
    std::vector<CleanItem> items;
    tile::Patch patch;
    patch.more = c.more;
    for (ItemState s : c.states) {
      patch.indices.push_back(items.size());
      items.push_back(CleanItem{"t", items.size(), 10, 0, s});
    }
    EXPECT_EQ(patch_state(patch, items), c.want) << c.states.size() << " items";
  }
  // Indices beyond the list are ignored.
  tile::Patch stale;
  stale.indices = {7};
  EXPECT_EQ(patch_state(stale, {}), State::Dim);
}

// PlateView fades restyled tiles to these values; a tile it has lifted or found gone goes to 0
// instead of the 0.6 given here for Removed.
TEST(PlateStateTest, TileAlphas) {
  EXPECT_EQ(tile::alpha_for(State::Full), 1.0);
  EXPECT_EQ(tile::alpha_for(State::Removing), 1.0);
  for (State s : {State::Removed, State::Partial, State::Failed, State::Left}) EXPECT_EQ(tile::alpha_for(s), 0.6);
  EXPECT_EQ(tile::alpha_for(State::Dim), 0.42);
}

TEST(PlateStateTest, LiftsLeftForTenTilesAtOnce) {
  // 1 + 1 + 1 + 3/4 + 3/5 + 0.5 × 5: the queue speeds up to half-length lifts.
  EXPECT_DOUBLE_EQ(lifts_left(10, false), 3 + 0.75 + 0.6 + 2.5);
  // The lift under way counts as a flat second, whatever its real length.
  EXPECT_DOUBLE_EQ(lifts_left(10, true), 1 + 3 + 0.75 + 0.6 + 2.5);
  EXPECT_EQ(lifts_left(0, false), 0);
  EXPECT_EQ(lifts_left(0, true), 1);
  EXPECT_EQ(lift_seconds(10), 0.5);
  EXPECT_EQ(lift_seconds(2), 1);
  EXPECT_DOUBLE_EQ(lift_seconds(4), 0.75);
}

}  // namespace
}  // namespace druvo::ui::plate
