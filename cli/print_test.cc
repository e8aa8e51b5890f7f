/*
 * Checks the exact text of the table, the result line and the unmeasured note, written to string
 * streams. Times are counted back from the fixed `NOW`, so ages don't depend on the clock. The
 * cases lean on the edges: sums past 64 bits, times in the future, and paths or messages that
 * carry control characters.
 */
#include "cli/print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>

namespace druvo::cli {
namespace {

constexpr std::int64_t NOW = 2'000'000'000;
constexpr std::int64_t DAY = 86400;

// A negative `age_secs` puts the modification time after `NOW`.
TargetDir target(const char* path, TargetKind kind, std::uint64_t size, std::int64_t age_secs) {
  return TargetDir{.path = path, .modified = {NOW - age_secs, 0}, .size = size, .kind = kind};
}

std::string table(const std::vector<TargetDir>& targets) {
  std::ostringstream out;
  print_table(out, targets, Timestamp{NOW, 0});
  return out.str();
}

TEST(PrintTable, EmptyList) { EXPECT_EQ(table({}), "No targets found.\n"); }

// The cache is listed first but printed last, as groups keep their own order. Rust adds 3113851290
// and 325582438 to 3439433728 bytes, which is 3.2G in units of 1024; the 5 seconds over 14 days
// are dropped.
TEST(PrintTable, GroupsInFixedOrderWithRowsInListOrder) {
  std::vector<TargetDir> targets = {
      target("/h/Library/Caches/Homebrew", TargetKind::Cache, 1181116006, 0),
      target("/h/Develop/app/target", TargetKind::Target, 3113851290, 14 * DAY + 5),
      target("/tmp/cc-target-1", TargetKind::TmpTarget, 325582438, 3 * DAY),
  };
  EXPECT_EQ(table(targets),
            "\n"
            "Rust \u2014 3.2G\n"
            "      2.9G   14d  [target]  /h/Develop/app/target\n"
            "    310.5M    3d  [tmp-target]  /tmp/cc-target-1\n"
            "\n"
            "Caches \u2014 1.1G\n"
            "      1.1G    0d  [cache]  /h/Library/Caches/Homebrew\n"
            "\n"
            "Total: 4.3G in 3 targets\n");
}

// The largest 64-bit size is about 2^64 bytes, or 2^24 = 16777216 T, as the units go no higher.
// Its 11 characters overrun the 8 of the column, and 40000 overruns the 3 for days; both push the
// row wider and lose no digit.
TEST(PrintTable, FutureTimesShowZeroDaysAndWideValuesWiden) {
  std::vector<TargetDir> targets = {
      target("/p/node_modules", TargetKind::NodeModules, std::numeric_limits<std::uint64_t>::max(), -5 * DAY),
      target("/p/build", TargetKind::Build, 0, 40000 * DAY),
  };
  EXPECT_EQ(table(targets),
            "\nNode Modules \u2014 16777216.0T\n"
            "  16777216.0T    0d  [node_modules]  /p/node_modules\n"
            "\nBuild Output \u2014 0B\n"
            "        0B  40000d  [build]  /p/build\n"
            "\nTotal: 16777216.0T in 2 targets\n");
}

TEST(PrintTable, TotalsSaturate) {
  // This is 2^63, so two of them just pass the 64-bit limit. Wrapping sums would give 0B for Rust
  // and 8388608.0T for the total; both have to stay at the maximum instead.
  auto huge = std::numeric_limits<std::uint64_t>::max() / 2 + 1;
  std::vector<TargetDir> targets = {
      target("/a/target", TargetKind::Target, huge, 0),
      target("/b/target", TargetKind::Target, huge, 0),
      target("/c/build", TargetKind::Build, huge, 0),
  };
  std::string out = table(targets);
  EXPECT_NE(out.find("Rust \u2014 16777216.0T\n"), std::string::npos);
  EXPECT_NE(out.find("Total: 16777216.0T in 3 targets\n"), std::string::npos);
}

// A folder name is outside input: nothing in it may reach the terminal as a control sequence
// or start a line of its own. One row on screen is one line of output.
TEST(PrintTable, ControlCharactersAndInvalidUtf8InPathsAreEscaped) {
  // Covers a byte that is not UTF-8, escape sequences, a line break posing as a result line, and
  // U+009B, a control character written as two bytes. The literal is split after `\x9B` because
  // the hex escape would otherwise swallow the 2. The last case shows that valid accented text
  // stays as it is.
  struct Case {
    std::string path;
    std::string shown;
  } cases[] = {
      {"/p/\xFFx/target", "/p/\\xffx/target"},
      {"/p/\x1b]0;pwned\x07/target", "/p/\\x1b]0;pwned\\x07/target"},
      {"/p/\x1b[2J/target", "/p/\\x1b[2J/target"},
      {"/p/x\nDone: freed 999.0G from 1 dirs (0 errors)/target",
       "/p/x\\nDone: freed 999.0G from 1 dirs (0 errors)/target"},
      {"/p/\xC2\x9B" "2J\x7F\t\r/target", "/p/\\u009b2J\\x7f\\t\\r/target"},
      {"/p/caf\xC3\xA9/target", "/p/caf\xC3\xA9/target"},
  };
  for (const Case& c : cases) {
    std::string out = table({target(c.path.c_str(), TargetKind::Target, 1, 0)});
    // The tag before and the line break after pin the whole name, so nothing extra can stand on
    // either side.
    EXPECT_NE(out.find("[target]  " + c.shown + "\n"), std::string::npos) << out;
    // Five line breaks for one target: a blank line and the heading, the row, then a blank line
    // and the total. A sixth would mean the path had broken its row.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
  }
}

// The second and third failures leave out the last field and count as not partly removed. The
// fourth path holds a backslash followed by the plain letters x1b: it comes out with the backslash
// doubled, so it can't be mistaken for an escaped control character. U+202E and U+2066, which
// change the direction of text, are escaped too.
TEST(PrintResult, LineAndErrors) {
  CleanResult r;
  r.freed = 1536;
  r.removed = 2;
  r.failures = {{"/a/target", "Permission denied (os error 13) at /a/target/debug/x", true},
                {"/b/\xFF", "gone"},
                {"/c/\x1b[2J\n", "error: \x1b]0;t\x07 in use"},
                {"/d/\u202Etxt.exe\\x1b", "Permission denied (os error 13) at /d/\u202Etxt.exe\\x1b/\u2066", true}};
  std::ostringstream out, err;
  print_result(out, err, r);
  EXPECT_EQ(out.str(), "Done: freed 1.5K from 2 dirs (4 errors)\n");
  EXPECT_EQ(err.str(),
            "  error: /a/target: Permission denied (os error 13) at /a/target/debug/x (partly removed)\n"
            "  error: /b/\\xff: gone (nothing removed)\n"
            "  error: /c/\\x1b[2J\\n: error: \\x1b]0;t\\x07 in use (nothing removed)\n"
            "  error: /d/\\u202etxt.exe\\\\x1b: Permission denied (os error 13) at /d/\\u202etxt.exe\\\\x1b/\\u2066 "
            "(partly removed)\n");
}

// A refusal's message says itself that nothing was removed; the line does not say it twice.
TEST(PrintResult, ARefusalSaysNothingWasRemovedOnce) {
  // The phrase counts only at the very end of a message. The second one goes on with "in /q", so
  // it still gets the "(nothing removed)" suffix.
  CleanResult r;
  r.failures = {{"/p/node_modules", "marked with .druvokeep; nothing was removed"},
                {"/q/target", "excluded by exclude_dirs; nothing was removed in /q"}};
  std::ostringstream out, err;
  print_result(out, err, r);
  EXPECT_EQ(err.str(),
            "  error: /p/node_modules: marked with .druvokeep; nothing was removed\n"
            "  error: /q/target: excluded by exclude_dirs; nothing was removed in /q (nothing removed)\n");
}

// Zero must leave the stream empty, without even a line break; one and two take different wording
// throughout the sentence.
TEST(PrintUnmeasured, SingularAndPlural) {
  struct Case {
    std::uint64_t n;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, "1 target could not be measured, so its age is unknown and it was left alone.\n"},
      {2, "2 targets could not be measured, so their ages are unknown and they were left alone.\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    print_unmeasured(out, c.n);
    EXPECT_EQ(out.str(), c.text);
  }
}

}  // namespace
}  // namespace druvo::cli
