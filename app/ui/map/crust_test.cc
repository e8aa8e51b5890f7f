/*
 * Pins the wording and rounding of the crust share, running a table through share_line and two
 * 64-bit extremes through percent directly.
 */
#include "app/ui/map/crust.h"

#include <gtest/gtest.h>

namespace druvo::ui::crust {
namespace {

TEST(CrustTest, ShareLineTable) {
  using V = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    std::uint64_t crust;
    V volume;
    const char* want;
  };
  // Several rows straddle a change of format: 100 of 1000 prints no decimal but 99 prints one, and
  // 1 of 10000 still gets a figure but 1 of 10001 does not.
  const Case cases[] = {
      {100, std::nullopt, "volume size unknown"},
      {100, V{{5, 0}}, "volume size unknown"},
      {125, V{{0, 1000}}, "12% of the volume is crust"},        // 12.5 exactly: half to even
      {135, V{{0, 1000}}, "14% of the volume is crust"},        // 13.5: half to even
      {100, V{{0, 1000}}, "10% of the volume is crust"},
      {99, V{{0, 1000}}, "9.9% of the volume is crust"},
      {10, V{{0, 1000}}, "1.0% of the volume is crust"},
      {9995, V{{0, 1000000}}, "1.00% of the volume is crust"},  // 0.9995 % is under 1: two places
      {25, V{{0, 10000}}, "0.25% of the volume is crust"},
      {1, V{{0, 10000}}, "0.01% of the volume is crust"},
      {1, V{{0, 10001}}, "under 0.01% of the volume is crust"},
      {0, V{{0, 10000}}, "under 0.01% of the volume is crust"},
      {5000, V{{0, 1000}}, "100% of the volume is crust"},      // capped at the whole volume
  };
  for (const Case& c : cases) EXPECT_EQ(share_line(c.crust, c.volume), c.want) << c.crust;
  // 2^50 of nearly 2^64 is about 0.006 %, below the smallest figure printed.
  EXPECT_EQ(percent(std::uint64_t(1) << 50, std::numeric_limits<std::uint64_t>::max()), "under 0.01%");
  // Even 100 times this part does not fit in 64 bits, so the check fails if the scaling wraps.
  EXPECT_EQ(percent(std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()), "100%");
}

}  // namespace
}  // namespace druvo::ui::crust
