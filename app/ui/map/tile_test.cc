#include "app/ui/map/tile.h"

#include <gtest/gtest.h>

namespace druvo::ui::tile {
namespace {

TEST(TileTest, PatchesNameSingleTargetsAndGatherTheSmallest) {
  std::vector<Entry> entries;
  for (int i = 0; i < 5; ++i) {
    entries.push_back(Entry{"t" + std::to_string(i), "~/p" + std::to_string(i), std::uint64_t(100 - i),
                            Rgb{0.1 * i, 0, 0, 1}});
  }
  std::vector<Patch> out = patches(entries, 100, 100);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].name, "t0");
  EXPECT_EQ(out[0].detail, "~/p0");
  EXPECT_EQ(out[1].name, "t1");
  EXPECT_EQ(out[2].name, "3 smaller targets");
  EXPECT_EQ(out[2].detail, "");
  EXPECT_EQ(out[2].bytes, 98u + 97 + 96);
  EXPECT_EQ(out[2].colour, entries[2].colour);
  for (const Patch& p : out) EXPECT_FALSE(p.more);
}

}  // namespace
}  // namespace druvo::ui::tile
