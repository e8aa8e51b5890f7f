#include "app/ui/text/clean_text.h"

#include <gtest/gtest.h>

namespace druvo::ui::clean_text {
namespace {

using app::CleanItem;
using app::CleanProgress;
using app::ItemState;

CleanProgress progress(std::vector<std::pair<std::uint64_t, ItemState>> items, std::uint64_t partial_freed = 0) {
  CleanProgress p;
  for (auto [size, state] : items) {
    std::uint64_t freed = state == ItemState::Removed ? size : state == ItemState::Partial ? partial_freed : 0;
    p.items.push_back(CleanItem{"t", p.items.size(), size, freed, state});
    p.freed += freed;
  }
  p.total = p.items.size();
  return p;
}

TEST(CleanTextTest, StopTitles) {
  struct Case {
    bool stop_after;
    std::size_t removing;
    const char* want;
  };
  const Case cases[] = {
      {false, 0, "Stop after this target"},
      {false, 1, "Stop after this target"},
      {false, 2, "Stop after these 2 targets"},
      {false, 4, "Stop after these 4 targets"},
      {true, 0, "Stopping…"},
      {true, 1, "Stopping after this target"},
      {true, 3, "Stopping after these 3 targets"},
  };
  for (const Case& c : cases) EXPECT_EQ(stop_title(c.stop_after, c.removing), c.want);
}

TEST(CleanTextTest, LongPathsKeepTheirLast43Characters) {
  std::string sixty = "~/work/projects/" + std::string(35, 'a') + "/target/x";
  ASSERT_EQ(sixty.size(), 60u);
  EXPECT_EQ(shortened(sixty), "…" + sixty.substr(17));
  EXPECT_EQ(shortened(sixty).size(), std::string("…").size() + 43);
  std::string fortyfour(44, 'b');
  EXPECT_EQ(shortened(fortyfour), fortyfour);
  EXPECT_EQ(shortened(fortyfour + "c"), "…" + (fortyfour + "c").substr(2));
  // Characters, not bytes: 45 two-byte letters keep 43 letters.
  std::string wide;
  for (int i = 0; i < 45; ++i) wide += "é";
  EXPECT_EQ(shortened(wide), "…" + wide.substr(4));
}

TEST(CleanTextTest, PathLine) {
  EXPECT_EQ(path_line(std::nullopt, 0), "…");
  EXPECT_EQ(path_line(std::string(), 2), "…");
  EXPECT_EQ(path_line("~/a/target", 1), "~/a/target");
  EXPECT_EQ(path_line("~/a/target", 3), "~/a/target  +2 more");
}

TEST(CleanTextTest, StripLine) {
  const auto R = ItemState::Removed, W = ItemState::Waiting, L = ItemState::LeftInPlace, P = ItemState::Partial;
  EXPECT_EQ(strip_line(CleanProgress{}), "Nothing to remove");
  // Stopped after the first of three.
  EXPECT_EQ(strip_line(progress({{1024, R}, {2048, L}, {2048, L}})), "Stopped — 2 left in place");
  EXPECT_EQ(strip_line(progress({{1024, R}, {2048, R}})), "All 2 targets clear");
  // One target is not "all 1 targets".
  EXPECT_EQ(strip_line(progress({{1024, R}})), "1 target clear");
  EXPECT_EQ(strip_line(progress({{1024, R}, {2048, W}})), "2.0 KB of crust left");
  // Finished, but a partial removal left bytes behind.
  EXPECT_EQ(strip_line(progress({{1024, R}, {2048, P}}, 1024)), "1.0 KB of crust left");
}

// The counter and the caption beside the strip: a target left in part is neither clear nor
// counted twice, and nothing freed yet is not written as a freed size.
TEST(CleanTextTest, CounterAndFreedCaptionAgreeWithTheCrustLeft) {
  const auto R = ItemState::Removed, W = ItemState::Waiting, L = ItemState::LeftInPlace,
             P = ItemState::Partial, F = ItemState::Failed, G = ItemState::Removing;
  struct Case {
    CleanProgress p;
    const char* count;
    const char* caption;
  };
  const Case cases[] = {
      {progress({{1024, W}, {2048, W}}), "0 of 2", "Freeing…"},
      {progress({{1024, G}, {2048, W}}), "0 of 2", "Freeing…"},
      {progress({{1024, R}, {2048, W}}), "1 of 2", "1.0 KB freed so far"},
      {progress({{1024, R}, {2048, L}}), "1 of 2", "1.0 KB freed"},
      // All finished, one left in part: one of two is clear while its crust is still left.
      {progress({{1024, R}, {2048, P}}, 1024), "1 of 2", "2.0 KB freed"},
      {progress({{1024, F}, {2048, P}}, 1024), "0 of 2", "1.0 KB freed"},
      {progress({{1024, F}, {2048, F}}), "0 of 2", "Nothing freed"},
      {progress({{1024, R}, {2048, R}}), "2 of 2", "3.0 KB freed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count_line(c.p), c.count);
    EXPECT_EQ(freed_caption(c.p), c.caption);
    // "All clear" and the count of clear targets never disagree.
    EXPECT_EQ(strip_line(c.p).starts_with("All "), cleared_count(c.p) == c.p.total);
  }
}

}  // namespace
}  // namespace druvo::ui::clean_text
