#include "core/text.h"

#include <gtest/gtest.h>

namespace druvo {
namespace {

TEST(Utf8, Validity) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC3", false},              // truncated
      {"\xC0\xAF", false},          // overlong '/'
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"a\xFFz", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8, LossyReplacesEachBadSequence) {
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD");  // one truncated sequence, one mark
  EXPECT_EQ(utf8_lossy("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(display(std::filesystem::path("/x/\x80y")), "/x/\xEF\xBF\xBDy");
}

TEST(Printable, EscapesControlsAndBadBytesAndKeepsTheRest) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain/caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\xA6\x80", "plain/caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\xA6\x80"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {std::string("\x00\x01\x1b\x7f", 4), "\\x00\\x01\\x1b\\x7f"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009f\xC2\xA0"},
      {"\xFF\xC3(\xED\xA0\x80", "\\xff\\xc3(\\xed\\xa0\\x80"},
      {"back\\slash", "back\\\\slash"},
      // A literal backslash and an escaped control no longer read the same.
      {"a\\x1b\x1b", "a\\\\x1b\\x1b"},
      // Bidirectional controls: embeddings, overrides, isolates, marks and the Arabic letter mark.
      {"evil\u202Egpj.exe", "evil\\u202egpj.exe"},
      {"\u202A\u202B\u202C\u202D", "\\u202a\\u202b\\u202c\\u202d"},
      {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
      {"\u200E\u200F\u061C", "\\u200e\\u200f\\u061c"},
      // Neighbours of those ranges are ordinary text.
      {"\u2029\u202F\u2065\u206A\u200D\u2010\u061B", "\u2029\u202F\u2065\u206A\u200D\u2010\u061B"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.in;
}

TEST(Utf8, LowerCase) {
  EXPECT_EQ(lower_utf8("/Users/Dev/Projects"), "/users/dev/projects");
  EXPECT_EQ(lower_utf8("\xC3\x89t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");  // Été → été
  EXPECT_EQ(lower_utf8("a\xFF"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace druvo
