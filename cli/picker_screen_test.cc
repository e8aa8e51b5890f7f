#include "cli/picker_screen.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "cli/terminal_text.h"

namespace druvo::cli {
namespace {

constexpr std::int64_t NOW = 2'000'000'000;
constexpr std::int64_t DAY = 86400;

// Widths are counted as a UTF-8 terminal counts them.
class PickerScreenTest : public ::testing::Test {
 protected:
  // If the system lacks this locale, the assertion fails and the test body does not run, instead
  // of reporting wrong widths one by one.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TargetDir make(std::string path, TargetKind kind, std::int64_t days_old = 1) {
  return TargetDir{.path = std::move(path), .modified = {NOW - days_old * DAY, 0}, .kind = kind};
}

std::vector<std::string> texts(const std::vector<ScreenLine>& lines) {
  std::vector<std::string> out;
  for (const ScreenLine& l : lines) out.push_back(l.text);
  return out;
}

TEST_F(PickerScreenTest, An80By24ScreenShowsHeaderRowsAndKeys) {
  PickerList list({make("/home/dev/api/target", TargetKind::Target, 12),
                   make("/home/dev/web/node_modules", TargetKind::NodeModules, 3)},
                  {NOW, 0});
  // Only the first of two targets is measured, which gives "measuring 1 of 2" in the header and
  // leaves the second with an unknown size.
  list.measured(0, 3 * 1024 * 1024, Timestamp{NOW - 12 * DAY, 0}, 0);
  // A new list has its cursor on the first target, so this ticks /home/dev/api/target.
  list.toggle();
  PickerInput input(list, Duration::days(30), false);
  PickerScreen screen;
  ScreenFacts facts{.free_bytes = 10ull << 30, .measuring = true};
  std::vector<ScreenLine> lines = screen.draw(list, input, facts, 80, 24);
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0].text,
            " Druvo  \u00b7  10.0G free  \u00b7  ticked 3.0M in 1 folder  \u00b7  measuring 1 of 2");
  EXPECT_EQ(lines[1].text, "\u25be Rust \u2014 3.0M  (1 folder, 1 ticked)");
  EXPECT_EQ(lines[1].look, ScreenLine::Look::Heading);
  // The scan table's columns, a box in front; a size still being measured shows as "…".
  EXPECT_EQ(lines[2].text, "  [x]     3.0M   12d  [target]  /home/dev/api/target");
  EXPECT_TRUE(lines[2].cursor && lines[2].ticked);
  EXPECT_EQ(lines[4].text, "  [ ]        \u2026    3d  [node_modules]  /home/dev/web/node_modules");
  EXPECT_FALSE(lines[4].cursor || lines[4].ticked);
  EXPECT_EQ(lines[23].look, ScreenLine::Look::Bar);
  EXPECT_NE(lines[23].text.find("Enter remove"), std::string::npos);
  for (const ScreenLine& l : lines) EXPECT_LE(columns(l.text), 80u) << l.text;
  // 24 lines less header and footer.
  EXPECT_EQ(screen.page(), 22u);
}

TEST_F(PickerScreenTest, ALongPathIsShortenedInTheMiddleToTheWidth) {
  // 96 columns in all, but 97 bytes because of the ü. With the 38 columns in front of the name,
  // the row needs 134: too much for 60 and 80, but it fits in 160.
  std::string deep = "/home/dev/" + std::string(60, 'x') + "/projekt-\u00fcber/node_modules";
  PickerList list({make(deep, TargetKind::NodeModules)}, {NOW, 0});
  PickerInput input(list, std::nullopt, false);
  PickerScreen screen;
  for (std::size_t width : {60u, 80u, 160u}) {
    std::vector<ScreenLine> lines = screen.draw(list, input, ScreenFacts{}, width, 10);
    const std::string& row = lines[2].text;
    EXPECT_LE(columns(row), width) << row;
    EXPECT_TRUE(row.ends_with("/node_modules")) << row;
    if (width < 160) {
      // At 80 columns the name gets exactly the 42 that are left.
      EXPECT_EQ(columns(row), width) << row;  // the room is used, not wasted
      EXPECT_NE(row.find("\u2026"), std::string::npos) << row;
    } else {
      EXPECT_NE(row.find(deep), std::string::npos) << row;
    }
  }
}

TEST_F(PickerScreenTest, ScrollingFollowsTheCursorAndAResizeKeepsItShown) {
  std::vector<TargetDir> many;
  for (int i = 0; i < 50; ++i) many.push_back(make("/p/" + std::to_string(i) + "/target", TargetKind::Target));
  PickerList list(many, {NOW, 0});
  PickerInput input(list, std::nullopt, false);
  PickerScreen screen;
  // Draws with the shared screen, so each call scrolls on from the one before, and returns the
  // text of the cursor's line. If no line has the cursor, the returned message shows up in the
  // failure.
  auto cursor_line = [&](std::size_t height) {
    std::vector<ScreenLine> lines = screen.draw(list, input, ScreenFacts{}, 80, height);
    EXPECT_EQ(lines.size(), height);
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].cursor) return std::string(lines[i].text);
    return std::string("(cursor not shown)");
  };
  // From row 1 to row 31. At height 24 the view starts at row 10; at height 8 only six rows fit,
  // and it has to move on to 26.
  list.move(30);  // /p/30/target
  EXPECT_NE(cursor_line(24).find("/p/30/target"), std::string::npos);
  EXPECT_NE(cursor_line(8).find("/p/30/target"), std::string::npos);  // the terminal shrank
  list.first();
  EXPECT_NE(cursor_line(8).find("Rust"), std::string::npos);
  list.last();
  std::vector<ScreenLine> lines = screen.draw(list, input, ScreenFacts{}, 80, 24);
  EXPECT_NE(lines[22].text.find("/p/49/target"), std::string::npos);  // the last row sits at the bottom
}

TEST_F(PickerScreenTest, WithoutUnicodeEverySymbolIsPlainAscii) {
  PickerList list({make("/home/d\u00e9v/\u6f22/target", TargetKind::Target)}, {NOW, 0});
  PickerInput input(list, std::nullopt, false);
  PickerScreen screen;
  ScreenFacts facts{.free_bytes = 1024, .measuring = true, .unicode = false};
  // The bytes are read as unsigned char because a plain char may be signed; a byte of 0x80 or more
  // would then be negative and pass the check.
  for (const ScreenLine& l : screen.draw(list, input, facts, 80, 6))
    for (unsigned char c : l.text) EXPECT_LT(c, 0x80) << l.text;
  std::vector<ScreenLine> lines = screen.draw(list, input, facts, 80, 6);
  // The first "-" marks an open group and the second is the dash before the size.
  EXPECT_EQ(lines[1].text, "- Rust - 0B  (1 folder)");
  // Each character becomes one "?", whether it took two bytes or three.
  EXPECT_NE(lines[2].text.find("/home/d?v/?/target"), std::string::npos) << lines[2].text;
}

TEST_F(PickerScreenTest, TheFooterAsksTypesAndHelps) {
  PickerList list({make("/p/a/target", TargetKind::Target)}, {NOW, 0});
  list.measured(0, 3'650'000'000ull, Timestamp{NOW, 0}, 0);
  PickerInput input(list, std::nullopt, false);
  PickerScreen screen;
  // Draws afresh at each call, so it shows the state after the latest key.
  auto footer = [&] { return screen.draw(list, input, ScreenFacts{}, 80, 12).back().text; };
  input.press(PickerKey::of(' '), 10, {NOW, 0});
  input.press(PickerKey::of(PickerKey::Kind::Enter), 10, {NOW, 0});
  EXPECT_EQ(footer(), " Remove 3.4 GB in 1 folder? [y/N]");
  input.press(PickerKey::of('n'), 10, {NOW, 0});
  input.press(PickerKey::of('/'), 10, {NOW, 0});
  input.press(PickerKey::of('x'), 10, {NOW, 0});
  EXPECT_EQ(footer(), " /x");
  std::vector<std::string> rows = texts(screen.draw(list, input, ScreenFacts{}, 80, 12));
  // The path has no x, so the filter leaves no rows and the message takes the place of the list.
  EXPECT_EQ(rows[1], " No folder matches the filter.");
  // Back to the list first: in the filter line the ? would be typed as text and not open the keys.
  input.press(PickerKey::of(PickerKey::Kind::Escape), 10, {NOW, 0});
  input.press(PickerKey::of('?'), 10, {NOW, 0});
  rows = texts(screen.draw(list, input, ScreenFacts{}, 80, 12));
  EXPECT_EQ(rows[1], "Keys");
  // The keys are 15 lines, but only 10 fit between header and footer; the rest are left out and
  // the height holds.
  EXPECT_EQ(rows.size(), 12u);
}

// Sizes count in steps of 1024: 1536 bytes are 1.5 KB, and 3,650,000,000 bytes are 3.4 GB rather
// than 3.7.
TEST(RemovalQuestion, SaysTheSizeAsASentenceDoes) {
  EXPECT_EQ(removal_question(512, 1), "Remove 512 B in 1 folder? [y/N]");
  EXPECT_EQ(removal_question(3'650'000'000ull, 12), "Remove 3.4 GB in 12 folders? [y/N]");
  EXPECT_EQ(removal_question(1536, 2), "Remove 1.5 KB in 2 folders? [y/N]");
}

TEST_F(PickerScreenTest, TinyScreensStillDrawWithinTheirSize) {
  PickerList list({make("/p/a/target", TargetKind::Target)}, {NOW, 0});
  PickerInput input(list, std::nullopt, false);
  PickerScreen screen;
  // One line is the header alone, two add the footer, and three leave one row for the list. At
  // most five columns are far fewer than the 32 in front of a target's name, so the row must be
  // cut there.
  for (std::size_t h : {1u, 2u, 3u})
    for (std::size_t w : {1u, 5u}) {
      std::vector<ScreenLine> lines = screen.draw(list, input, ScreenFacts{}, w, h);
      EXPECT_EQ(lines.size(), h);
      for (const ScreenLine& l : lines) EXPECT_LE(columns(l.text), w);
    }
}

// --- terminal text -------------------------------------------------------------------------------

TEST_F(PickerScreenTest, ColumnsCountWideAndCombiningCharacters) {
  EXPECT_EQ(columns("abc"), 3u);
  EXPECT_EQ(columns("\u6f22\u5b57"), 4u);     // two wide characters
  EXPECT_EQ(columns("e\u0301"), 1u);          // e and a combining accent
  // The literal is split because a hex escape takes in every hex digit after it; written together,
  // the a would become part of the number.
  EXPECT_EQ(columns("\xff" "a"), 2u);         // a stray byte counts as one
  // The first character fills two columns and the second would reach four, so the result stays one
  // short of the three allowed.
  EXPECT_EQ(cut("\u6f22\u5b57x", 3), "\u6f22");  // a wide character is never cut in half
  EXPECT_EQ(cut("abc", 10), "abc");
}

TEST_F(PickerScreenTest, ShorteningKeepsTheEndOfAPath) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* shortened;
  };
  const Case cases[] = {
      {"/home/dev/projects/shop/node_modules", 100, "/home/dev/projects/shop/node_modules"},
      {"/home/dev/projects/shop/node_modules", 20, "/home...node_modules"},
      {"/a/\u6f22\u6f22\u6f22\u6f22/target", 12, "/a/...target"},
      {"abcdef", 3, "abc"},
  };
  for (const Case& c : cases) {
    std::string got = shorten_middle(c.text, c.width, "...");
    EXPECT_EQ(got, c.shortened) << c.text << " in " << c.width;
    EXPECT_LE(columns(got), c.width);
  }
  EXPECT_EQ(ascii_only("d\u00e9v/\u6f22/x"), "d?v/?/x");
}

}  // namespace
}  // namespace druvo::cli
