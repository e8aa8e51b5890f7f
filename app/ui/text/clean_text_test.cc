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
  EXPECT_EQ(strip_line(progress({{1024, R}, {2048, W}})), "2.0 KB of crust left");
  // Finished, but a partial removal left bytes behind.
  EXPECT_EQ(strip_line(progress({{1024, R}, {2048, P}}, 1024)), "1.0 KB of crust left");
  EXPECT_EQ(freed_caption(progress({{1024, R}, {2048, W}})), "1.0 KB freed so far");
  EXPECT_EQ(freed_caption(progress({{1024, R}, {2048, L}})), "1.0 KB freed");
}

}  // namespace
}  // namespace druvo::ui::clean_text
