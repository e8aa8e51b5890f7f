/*
 * Generates TOML texts at the limits on key parts and nesting, and others beyond them, and checks
 * that the scan passes the first and refuses the second. The helpers write the repeated structure,
 * so a test gives only its count. The last test goes through `parse_toml`, which scans before it
 * parses, so the huge documents never reach the recursive parser.
 */
#include "core/toml_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace druvo {
namespace {

// The first part is written before the loop, so 3 gives "a.a.a" and 0 still gives "a".
std::string dotted(std::size_t parts) {
  std::string key = "a";
  for (std::size_t i = 1; i < parts; ++i) key += ".a";
  return key;
}

std::string nested(std::size_t levels, char open, char close, const std::string& inner) {
  return std::string(levels, open) + inner + std::string(levels, close);
}

// "{ a = { a = ... 1 } }", `levels` tables deep.
std::string inline_tables(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += "{ a = ";
  text += "1";
  for (std::size_t i = 0; i < levels; ++i) text += " }";
  return text;
}

// Arrays and inline tables count together: 63 arrays around one table make exactly 64, and the key
// inside that table starts its own count of parts.
TEST(TomlLimits, KeysHeadersAndNestingWithinTheLimitsPass) {
  for (const std::string& text : std::vector<std::string>{
           std::string(""),
           dotted(64) + " = 1\n",
           "[" + dotted(64) + "]\nx = 1\n",
           "[[" + dotted(64) + "]]\n",
           "x = " + nested(64, '[', ']', "1") + "\n",
           "x = " + inline_tables(64) + "\n",
           "x = " + nested(63, '[', ']', "{ " + dotted(64) + " = 1 }") + "\n",
           // Dots, brackets and quotes inside strings and comments are no structure.
           "x = \"" + std::string(500, '.') + "[[[{{{\"\ny = '" + std::string(500, '[') + "'\n# " +
               std::string(500, '.') + "\n",
           "x = \"\"\"\n" + std::string(500, '.') + "\n\\\"\"\" [[[\"\"\"\nz = '''a.''b.'''\n",
           // Many values of one array on one line, each with a dot: not a key.
           "x = [" + std::string(200, '1') + ".5, 1.5, 2.5, 3.5]\n",
           "[toolchain]\nchannel = \"1.70.0\"\ncomponents = [\"rustfmt\", \"clippy\"]\n",
       })
    EXPECT_TRUE(within_toml_limits(text)) << text.substr(0, 200);
}

// The 100,000 brackets need no closing: the scan returns at the 65th.
TEST(TomlLimits, TooManyPartsOrLevelsAreRejected) {
  for (const std::string& text : std::vector<std::string>{
           dotted(65) + " = 1\n",
           dotted(40'000) + " = 1\n",
           "[" + dotted(65) + "]\n",
           "[[" + dotted(65) + "]]\n",
           "x = { " + dotted(65) + " = 1 }\n",
           "x = " + nested(65, '[', ']', "1") + "\n",
           "x = " + inline_tables(65) + "\n",
           "x = " + std::string(100'000, '[') + "\n",
       })
    EXPECT_FALSE(within_toml_limits(text)) << text.substr(0, 200);
}

TEST(TomlLimits, ParseAppliesTheLimitsBeforeTheParser) {
  EXPECT_FALSE(parse_toml(dotted(40'000) + " = 1\n"));
  EXPECT_FALSE(parse_toml("x = " + nested(100'000, '[', ']', "1")));
  std::optional<toml::table> ok = parse_toml(dotted(3) + " = 7\n");
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["a"]["a"]["a"].value<int>(), 7);
  // Within the limits but never closed, so here it is the parser that fails, and its exception
  // becomes an empty result.
  EXPECT_FALSE(parse_toml("x = [\n"));
}

}  // namespace
}  // namespace druvo
