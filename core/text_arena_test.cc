#include "core/text_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/block_list.h"

namespace druvo {
namespace {

TEST(TextArena, EveryTextStaysAsAddedWhileMoreAreAdded) {
  // Short texts that fill several blocks, an empty one, and texts just under, at and over the
  // size that gets a block of its own, between them.
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; ++i) texts.push_back("/home/u/Projects/batch-" + std::to_string(i) + "/node_modules");
  texts.insert(texts.begin() + 10, "");
  texts.insert(texts.begin() + 20, std::string(TextArena::BLOCK / 4, 'a'));
  texts.insert(texts.begin() + 30, std::string(TextArena::BLOCK / 4 + 1, 'b'));
  texts.insert(texts.begin() + 40, std::string(TextArena::BLOCK * 3, 'c'));
  TextArena arena;
  std::vector<std::string_view> views;
  for (const std::string& t : texts) views.push_back(arena.add(t));
  ASSERT_EQ(views.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(views[i], texts[i]) << "text " << i;
  // Short texts share blocks: far fewer bytes held than a block per text.
  EXPECT_LT(arena.held(), 10 * TextArena::BLOCK);
  EXPECT_GE(arena.held(), TextArena::BLOCK * 3 + TextArena::BLOCK / 4 + 1);
  arena.release();
  EXPECT_EQ(arena.held(), 0u);
  EXPECT_EQ(arena.add("again"), "again");
}

TEST(BlockList, ReferencesStayValidAsTheListGrowsAcrossBlocks) {
  BlockList<std::string, 4> list;
  std::vector<std::string*> at;
  for (int i = 0; i < 11; ++i) at.push_back(&list.push_back("item " + std::to_string(i)));
  EXPECT_EQ(list.size(), 11u);
  EXPECT_EQ(list.blocks(), 3u);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(*at[i], "item " + std::to_string(i));
    EXPECT_EQ(&list[i], at[i]);
  }
  // A block dropped early leaves the others as they were.
  list.release_block(1);
  EXPECT_EQ(list[3], "item 3");
  EXPECT_EQ(list[8], "item 8");
  list.release();
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.blocks(), 0u);
}

}  // namespace
}  // namespace druvo
