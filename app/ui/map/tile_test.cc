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
  // The gathered patch outweighs each of the others: laid out first.
  EXPECT_EQ(out[0].name, "3 smaller targets");
  EXPECT_EQ(out[0].detail, "");
  EXPECT_EQ(out[0].bytes, 98u + 97 + 96);
  EXPECT_EQ(out[0].colour, entries[2].colour);
  EXPECT_FALSE(out[0].group);
  EXPECT_EQ(out[1].name, "t0");
  EXPECT_EQ(out[1].detail, "~/p0");
  EXPECT_EQ(out[2].name, "t1");
  for (const Patch& p : out) EXPECT_FALSE(p.more);

  // Entries of groups: each group's smallest share a patch named with the group.
  for (std::size_t i = 0; i < entries.size(); ++i)
    entries[i].group = i % 2 ? ArtifactGroup::NodeModules : ArtifactGroup::Rust;
  out = patches(entries, 100, 100);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].name, "2 smaller targets · node_modules");  // 99 + 97
  EXPECT_EQ(out[0].group, ArtifactGroup::NodeModules);
  EXPECT_EQ(out[1].name, "2 smaller targets · Rust targets");  // 98 + 96
  EXPECT_EQ(out[2].name, "t0");
}

}  // namespace
}  // namespace druvo::ui::tile
