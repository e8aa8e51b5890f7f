/*
 * Checks the done page's words and figures on hand-built values: elapsed time, the size note, the
 * popover height, the lines for targets still there and the count of stopped ones. Each test makes
 * its own summary or progress, so none depends on another having run. Expected heights are written
 * as sums, rows × 34 plus the fixed blocks, so each part can be traced.
 */
#include "app/ui/text/done_text.h"

#include <gtest/gtest.h>

namespace druvo::ui::done_text {
namespace {

// Binary gigabyte, 2^30 bytes; expected texts such as "10.0 GB" rest on this base.
constexpr std::uint64_t GB = std::uint64_t(1) << 30;

TEST(DoneTextTest, ElapsedTime) {
  struct Case {
    std::uint64_t secs;
    std::uint32_t nanos;
    const char* want;
  };
  // Fractions are cut, not rounded: 89.999999999 seconds stays "89s" and so below the switch to
  // minutes at 90. Anything under a second still reads "1s".
  const Case cases[] = {
      {0, 0, "1s"}, {0, 400000000, "1s"}, {45, 0, "45s"}, {89, 999999999, "89s"}, {90, 0, "1m 30s"}, {125, 0, "2m 5s"},
  };
  for (const Case& c : cases) EXPECT_EQ(elapsed_text(Duration{c.secs, c.nanos}), c.want) << c.secs;
}

TEST(DoneTextTest, SizeNoteOnlyWhenTheFiguresDisagreeByFivePercent) {
  EXPECT_FALSE(shows_size_note(10 * GB, 96 * GB / 10));  // 4 %
  EXPECT_TRUE(shows_size_note(10 * GB, 94 * GB / 10));   // 6 %
  EXPECT_TRUE(shows_size_note(100, 95));                 // exactly 5 %
  EXPECT_FALSE(shows_size_note(0, 5 * GB));              // nothing scanned: nothing to explain
  EXPECT_TRUE(shows_size_note(1, 5 * GB));
  EXPECT_TRUE(shows_size_note(UINT64_MAX, 0));           // no overflow
  // Compares just the first 66 characters, up to the apostrophe after "volume".
  EXPECT_EQ(size_note(10 * GB, 9 * GB).substr(0, 66), "The removed directories measured 10.0 GB when scanned; the volume'");
  // Less freed than scanned: shared blocks explain it; more freed: the folders' own blocks do.
  EXPECT_NE(size_note(10 * GB, 9 * GB).find("counts shared blocks (reflinks)"), std::string::npos);
  EXPECT_EQ(size_note(1 * GB, 2 * GB).find("reflinks"), std::string::npos);
  EXPECT_NE(size_note(1 * GB, 2 * GB).find("the blocks the folders themselves take"), std::string::npos);
}

TEST(DoneTextTest, PopoverHeight) {
  app::DoneSummary two;
  two.groups = {{1, 5 * GB, ArtifactGroup::Rust}, {2, 5 * GB, ArtifactGroup::NodeModules}};
  // Equal to the 5 + 5 GB scanned, so the note and its 86 stay out of the height.
  two.gained = 10 * GB;
  EXPECT_EQ(popover_height(two, {}), 2 * 34 + 254 + 10 + 62);  // 394
  EXPECT_EQ(popover_height(std::nullopt, {}), 126);
  app::DoneSummary more = two;
  // Three left targets share one row and the failure adds another: 2 + 1 + 1 = 4 rows.
  more.left_count = 3;
  more.failed = 1;
  more.gained = 5 * GB;  // the note appears
  EXPECT_EQ(popover_height(more, {}), 4 * 34 + 254 + 86 + 10 + 62);
  // The two stopped targets also share one row: 5 × 34 + 254 + 86 + 10 + 62 = 582.
  EXPECT_EQ(popover_height(more, Stopped{2, 10}), 5 * 34 + 254 + 86 + 10 + 62);
  EXPECT_EQ(popover_height(more, {}, 40), 4 * 34 + 254 + 40 + 86 + 10 + 62);
}

// Each target left whole or in part gets its own line with its name and why; removed, waiting and
// stopped ones do not.
TEST(DoneTextTest, StillThereNamesEachTargetWithItsReason) {
  app::CleanProgress p;
  // The third and fourth values are the size and the bytes freed: b/target has 3 GB less 1 GB,
  // hence "2.0 GB still there".
  p.items = {
      {"a/target", 0, 10, 10, app::ItemState::Removed},
      {"b/target", 1, 3 * GB, GB, app::ItemState::Partial, "Operation not permitted (os error 1) at debug/x"},
      {"c/node_modules", 2, 30, 0, app::ItemState::Failed, "the folder changed while it was being cleaned"},
      {"d/target", 3, 40, 0, app::ItemState::LeftInPlace},
      {"e/target", 4, 40, 0, app::ItemState::Failed}};
  std::vector<StillThere> items = still_there(p);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(still_there_line(items[0]),
            "b/target — partly removed, 2.0 GB still there: Operation not permitted (os error 1) at debug/x");
  EXPECT_EQ(still_there_line(items[1]), "c/node_modules — the folder changed while it was being cleaned");
  // Without a reason the line is the bare name, with no dash after it.
  EXPECT_EQ(still_there_line(items[2]), "e/target");
  EXPECT_TRUE(still_there(std::nullopt).empty());
}

TEST(DoneTextTest, StoppedItemsAreCounted) {
  app::CleanProgress p;
  p.items = {{"a", 0, 10, 10, app::ItemState::Removed}, {"b", 1, 20, 0, app::ItemState::LeftInPlace},
             {"c", 2, 30, 0, app::ItemState::LeftInPlace}, {"d", 3, 40, 0, app::ItemState::Failed}};
  // b and c are left in place: 2 targets, 20 + 30 = 50 bytes. The failed d keeps its 40 out of the
  // sum.
  Stopped s = stopped(p);
  EXPECT_EQ(s.count, 2u);
  EXPECT_EQ(s.bytes, 50u);
  EXPECT_EQ(stopped(std::nullopt).count, 0u);
}

}  // namespace
}  // namespace druvo::ui::done_text
