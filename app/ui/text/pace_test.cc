#include "app/ui/text/pace.h"

#include <gtest/gtest.h>

namespace druvo::ui::pace {
namespace {

using app::CleanItem;
using app::CleanProgress;
using app::ItemState;

CleanProgress progress(std::vector<std::pair<std::uint64_t, ItemState>> items) {
  CleanProgress p;
  for (auto [size, state] : items) {
    std::uint64_t freed = state == ItemState::Removed ? size : 0;
    p.items.push_back(CleanItem{"t", p.items.size(), size, freed, state});
    p.freed += freed;
  }
  p.total = p.items.size();
  return p;
}

TEST(PaceTest, EtaLabelTable) {
  const auto R = ItemState::Removed, W = ItemState::Waiting, G = ItemState::Removing, L = ItemState::LeftInPlace;
  struct Case {
    CleanProgress p;
    double elapsed;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {progress({{100, R}, {100, W}}), 1.99, std::nullopt},        // never in the first 2 seconds
      {progress({{100, R}, {100, W}}), 2, "~2s left"},             // 2 × 100 / 100
      {progress({{100, W}, {100, G}}), 10, std::nullopt},          // nothing finished yet
      {progress({{0, R}, {100, W}}), 10, std::nullopt},            // finished, but nothing freed
      {progress({{100, R}, {100, L}}), 10, std::nullopt},          // nothing left to free
      {progress({{100, R}, {100, R}}), 10, std::nullopt},
      {progress({{1000, R}, {1, W}}), 2, "~1s left"},              // 0.002 s rounds up to at least 1
      {progress({{100, R}, {890, W}}), 10, "~89s left"},           // seconds below 90
      {progress({{100, R}, {900, W}}), 10, "~2m left"},            // 90 s is told in minutes
      {progress({{100, R}, {36000, W}}), 10, "~60m left"},         // exactly an hour still shows
      {progress({{100, R}, {36001, W}}), 10, std::nullopt},        // beyond an hour: hidden
      {progress({{100, R}, {50, G}, {50, W}}), 3, "~3s left"},     // removing counts as remaining
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eta_label(c.p, c.elapsed), c.want) << "elapsed " << c.elapsed;
  }
}

TEST(PaceTest, ClockRestartsWhenTheRunChanges) {
  Instant t0 = Instant() + std::chrono::seconds(100);
  std::optional<Clock> clock;
  CleanProgress fresh = progress({{100, ItemState::Waiting}, {100, ItemState::Waiting}});
  EXPECT_EQ(tick(clock, fresh, t0), 0);
  // Nothing freed or finished: every tick restarts it.
  EXPECT_EQ(tick(clock, fresh, t0 + std::chrono::seconds(5)), 0);
  CleanProgress one = progress({{100, ItemState::Removed}, {100, ItemState::Waiting}});
  EXPECT_DOUBLE_EQ(tick(clock, one, t0 + std::chrono::seconds(8)), 3);
  // The total changed (another run): restart.
  CleanProgress other = progress({{100, ItemState::Removed}, {100, ItemState::Waiting}, {5, ItemState::Waiting}});
  EXPECT_EQ(tick(clock, other, t0 + std::chrono::seconds(9)), 0);
  EXPECT_DOUBLE_EQ(tick(clock, other, t0 + std::chrono::seconds(11)), 2);
  // The finished count went down: restart.
  clock->finished = 2;
  EXPECT_EQ(tick(clock, other, t0 + std::chrono::seconds(12)), 0);
}

}  // namespace
}  // namespace druvo::ui::pace
