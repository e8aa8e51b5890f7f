/*
 * Checks the command-line parsing functions, mostly through tables that pair an input with its
 * expected result. The functions keep no state, so the rows are independent and their order does
 * not matter. The checks are `EXPECT_` ones, so a failing row does not hide those after it.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

namespace druvo::cli {
namespace {

using Args = std::vector<std::string>;

// Only the first argument counts, and it must match exactly. An option in front is not skipped, so
// `-n` alone is `Unknown`, and an empty string is an unknown word while no argument at all means
// scan.
TEST(ParseCommand, Words) {
  struct Case {
    Args args;
    Command command;
  } cases[] = {
      {{}, Command::Scan},
      {{"scan"}, Command::Scan},
      {{"s", "-g", "rust"}, Command::Scan},
      {{"clean"}, Command::Clean},
      {{"c"}, Command::Clean},
      {{"clean-old"}, Command::CleanOld},
      {{"co"}, Command::CleanOld},
      {{"help"}, Command::Help},
      {{"-h"}, Command::Help},
      {{"--help"}, Command::Help},
      {{"SCAN"}, Command::Unknown},
      {{"-g", "rust"}, Command::Unknown},
      {{"-n"}, Command::Unknown},
      {{""}, Command::Unknown},
      {{"cleanold"}, Command::Unknown},
  };
  // The first row has no arguments, so the failure message must not read `args[0]` there.
  for (const auto& c : cases) EXPECT_EQ(parse_command(c.args), c.command) << (c.args.empty() ? "" : c.args[0]);
}

TEST(OptionValue, FirstOccurrenceWithAFollowingArgumentWins) {
  struct Case {
    Args options;
    std::optional<std::string> value;
  } cases[] = {
      {{}, std::nullopt},
      {{"-g"}, std::nullopt},                          // last argument: no value
      {{"-g", "rust"}, "rust"},
      {{"--group", "node", "-g", "rust"}, "node"},     // first wins
      {{"-g", "-n"}, "-n"},                            // a value may begin with "-"
      {{"x", "-g", "b", "y"}, "b"},
      {{"-G", "rust"}, std::nullopt},                  // option words are case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(option_value(c.options, {"-g", "--group"}), c.value);
  // An occurrence with no following argument is skipped and the search goes on: only possible
  // when a later occurrence exists, which then also has to be followed by an argument.
  EXPECT_EQ(option_value({"-d", "3"}, {"-d", "--days"}), "3");
}

TEST(DryRun, RecognisedAnywhere) {
  EXPECT_TRUE(dry_run({"-n"}));
  EXPECT_TRUE(dry_run({"--dry-run", "-g", "node"}));
  EXPECT_TRUE(dry_run({"-g", "-n"}));  // even as another option's value
  // Neither another case, nor a shortened word, nor the letter without its dash counts.
  EXPECT_FALSE(dry_run({"-N", "--dry", "n"}));
}

// Unlike command words, group words match in either case, as `RUST` and `Caches` show. The rows
// without a group include the command words `c` and `s`, and `build_output`, which resembles a
// group's name but is not an accepted word.
TEST(GroupWord, Table) {
  struct Case {
    const char* word;
    std::optional<ArtifactGroup> group;
  } cases[] = {
      {"r", ArtifactGroup::Rust},         {"rust", ArtifactGroup::Rust},
      {"RUST", ArtifactGroup::Rust},      {"n", ArtifactGroup::NodeModules},
      {"node", ArtifactGroup::NodeModules}, {"node_modules", ArtifactGroup::NodeModules},
      {"b", ArtifactGroup::BuildOutput},  {"build", ArtifactGroup::BuildOutput},
      {"cache", ArtifactGroup::Caches},   {"Caches", ArtifactGroup::Caches},
      {"t", ArtifactGroup::Toolchains},   {"toolchain", ArtifactGroup::Toolchains},
      {"toolchains", ArtifactGroup::Toolchains}, {"sim", ArtifactGroup::Simulators},
      {"simulator", ArtifactGroup::Simulators},  {"simulators", ArtifactGroup::Simulators},
      {"c", std::nullopt},                {"s", std::nullopt},
      {"bogus", std::nullopt},            {"-n", std::nullopt},
      {"", std::nullopt},                 {"build_output", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(group_word(c.word), c.group) << c.word;
}

// The limit is tested from both sides: 18446744073709551615 is the largest value that fits, and
// one more is refused at its last digit. Leading zeros are harmless, but a space on either side is
// refused, since nothing is trimmed.
TEST(ParseDays, Table) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> days;
  } cases[] = {
      {"14", 14},
      {"+14", 14},
      {"0", 0},
      {"+0", 0},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", std::nullopt},  // overflow
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-3", std::nullopt},
      {"++3", std::nullopt},
      {"abc", std::nullopt},
      {"1.5", std::nullopt},
      {" 3", std::nullopt},
      {"3 ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_days(c.text), c.days) << c.text;
}

}  // namespace
}  // namespace druvo::cli
