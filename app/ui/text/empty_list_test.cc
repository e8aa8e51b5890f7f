/*
 * Checks the choice of message over combinations of the three flags, and the no-root wording for
 * zero, one and several configured folders.
 */
#include "app/ui/text/empty_list.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace druvo::ui::empty_list {
namespace {

TEST(EmptyList, TidyOnlyAfterFoldersWereScanned) {
  struct Case {
    bool has_rows, measuring, has_root;
    Kind want;
  };
  // The order of the checks shows in the last row: with no root and no scan running, rows alone
  // still give None, while a running scan without a root gives NoRoot.
  const Case cases[] = {
      {true, false, true, Kind::None},     {true, true, true, Kind::None},
      {false, true, true, Kind::None},      // still looking
      {false, false, true, Kind::Tidy},     // looked, found nothing
      {false, false, false, Kind::NoRoot},  // nothing to look in: not tidy
      {false, true, false, Kind::NoRoot},  {true, false, false, Kind::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kind(c.has_rows, c.measuring, c.has_root), c.want) << c.has_rows << c.measuring << c.has_root;
}

TEST(EmptyList, NoRootDetailNamesTheMissingRoot) {
  // Fixes the home folder so that /u/me/Develop is expected as "~/Develop" on whatever machine
  // runs the test.
  druvo::testing::ScopedEnv home("HOME", "/u/me");
  EXPECT_EQ(no_root_detail({}), "Add the folder that holds your projects.");
  EXPECT_EQ(no_root_detail({"/u/me/Develop"}),
            "~/Develop was not found. Add the folder that holds your projects.");
  EXPECT_EQ(no_root_detail({"/u/me/Develop", "/srv/x", "/srv/y"}),
            "~/Develop and 2 more were not found. Add the folder that holds your projects.");
  EXPECT_GT(height(Kind::NoRoot), height(Kind::Tidy));
}

}  // namespace
}  // namespace druvo::ui::empty_list
