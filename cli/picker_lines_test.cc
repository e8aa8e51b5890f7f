/*
 * Checks `parse_numbers` against a table of answers, each read for a list of six folders and
 * compared with the expected positions or message.
 */
#include "cli/picker_lines.h"

#include <gtest/gtest.h>

namespace druvo::cli {
namespace {

using Numbers = std::vector<std::size_t>;

TEST(ParseNumbers, NumbersRangesAndAll) {
  struct Case {
    const char* answer;
    std::variant<Numbers, std::string> expected;
  };
  // Answers count from 1 and positions from 0. With six folders, "2-7" passes at its first end and
  // fails at 7.
  const Case cases[] = {
      {"", Numbers{}},
      {"  ", Numbers{}},
      {"3", Numbers{2}},
      {"1 3-5", Numbers{0, 2, 3, 4}},
      {"5-3,1", Numbers{2, 3, 4, 0}},  // a range backwards is the same range
      {"2 2 1-2", Numbers{1, 0}},  // each folder once
      {"a", Numbers{0, 1, 2, 3, 4, 5}},
      {"all", Numbers{0, 1, 2, 3, 4, 5}},
      {"0", std::string("no folder 0: the numbers go from 1 to 6")},
      {"2-7", std::string("no folder 7: the numbers go from 1 to 6")},
      {"-2", std::string("not a number: -2")},
      {"3-", std::string("not a number: 3-")},
      {"+3", std::string("not a number: +3")},
      {"1.5", std::string("not a number: 1.5")},
      {"99999999999999999999999", std::string("not a number: 99999999999999999999999")},
      {"x\xc3\xa9", std::string("not a number: x?")},
  };
  // Comparing variants also compares which alternative they hold, so a message cannot pass for a
  // list. The answer is printed because all cases share one test.
  for (const Case& c : cases) EXPECT_EQ(parse_numbers(c.answer, 6), c.expected) << "answer '" << c.answer << "'";
}

}  // namespace
}  // namespace druvo::cli
