/*
 * Checks the picker's list and its key handling without a terminal: each test builds a PickerList
 * with a fixed clock, drives it and compares the outcome, mostly as text. shown() turns rows and
 * cursor into strings and ticked_paths() does the same for the selection, so a failed check prints
 * readable paths. The later tests put a PickerInput over the list and send it keys; the input
 * changes the list it was given, so both are examined afterwards. A new list has its cursor on row
 * 1, the first target under the first heading, and relative moves count from there.
 */
#include "cli/picker_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/picker_input.h"

namespace druvo::cli {
namespace {

// A fixed clock, in seconds, keeps the ages independent of the day the tests run.
constexpr std::int64_t NOW = 2'000'000'000;
constexpr std::int64_t DAY = 86400;

TargetDir make(const char* path, TargetKind kind) {
  // One day old, well short of the 30 days the age tests use, so a target becomes old only through
  // the time given to measured().
  return TargetDir{.path = path, .modified = {NOW - DAY, 0}, .kind = kind};
}

// Three Rust targets and two node_modules, found in this order.
std::vector<TargetDir> found() {
  // The position here is the entry number that measured() and drop() take: 0 is /p/a/target, 1
  // /p/web/node_modules, 2 /p/b/target, 3 /p/App/node_modules and 4 /tmp/c-target. Reordering this
  // list would silently change what those calls refer to.
  return {make("/p/a/target", TargetKind::Target), make("/p/web/node_modules", TargetKind::NodeModules),
          make("/p/b/target", TargetKind::Target), make("/p/App/node_modules", TargetKind::NodeModules),
          make("/tmp/c-target", TargetKind::TmpTarget)};
}

// The rows as text: "# Rust" for a heading, the target's path otherwise; the cursor's row marked ">".
std::vector<std::string> shown(const PickerList& list) {
  std::vector<std::string> out;
  for (std::size_t r = 0; r < list.rows().size(); ++r) {
    const PickerRow& row = list.rows()[r];
    std::string text = row.kind == PickerRow::Kind::Heading ? "# " + std::string(key(row.group))
                                                            : list.entry(row.entry).target.path.string();
    // The mark is one character on every row, so a test that ignores the cursor can strip it with
    // substr(1).
    out.push_back((r == list.cursor() ? ">" : " ") + text);
  }
  return out;
}

std::vector<std::string> ticked_paths(const PickerList& list) {
  std::vector<std::string> out;
  // ticked() yields entry numbers, not row numbers, so a target that a filter hides is still
  // listed when it is ticked.
  for (std::size_t i : list.ticked()) out.push_back(list.entry(i).target.path.string());
  return out;
}

// The targets were found with the groups interleaved, yet each group comes out whole, and within
// it the order of finding is kept: web stays before App until a sort. The temporary target falls
// under rust.
TEST(PickerList, GroupsInTheTablesOrderWithTheCursorOnTheFirstTarget) {
  PickerList list(found(), {NOW, 0});
  EXPECT_EQ(shown(list), (std::vector<std::string>{" # rust", ">/p/a/target", " /p/b/target", " /tmp/c-target",
                                                   " # node_modules", " /p/web/node_modules", " /p/App/node_modules"}));
}

TEST(PickerList, SortingPutsTheLargestFirstAndKeepsTheCursorOnItsTarget) {
  PickerList list(found(), {NOW, 0});
  list.move(1);  // on /p/b/target
  // The first argument is the entry number, not the row: 0 is /p/a/target although it stands on
  // row 1.
  list.measured(0, 100, Timestamp{NOW - DAY, 0}, 0);
  list.measured(2, 300, Timestamp{NOW - DAY, 0}, 0);
  // Entries 1 and 3 get the same 50 bytes on purpose, to exercise the tie in the sort. Entry 4 is
  // never measured, so it must end up last in its group.
  list.measured(1, 50, Timestamp{NOW - DAY, 0}, 0);
  list.measured(3, 50, Timestamp{NOW - DAY, 0}, 0);
  // Nothing moves before the sort: a size arriving never shifts a row under the user.
  EXPECT_EQ(shown(list)[2], ">/p/b/target");
  EXPECT_TRUE(list.unsorted());
  // The cursor follows its target, not its row number: /p/b/target goes from row 2 to row 1 with
  // 300 bytes against 100, and the cursor goes with it.
  list.sort();
  EXPECT_FALSE(list.unsorted());
  // Measured before unmeasured; equal sizes by name ("/p/App" before "/p/web").
  EXPECT_EQ(shown(list), (std::vector<std::string>{" # rust", ">/p/b/target", " /p/a/target", " /tmp/c-target",
                                                   " # node_modules", " /p/App/node_modules", " /p/web/node_modules"}));
}

TEST(PickerList, MovingStopsAtBothEnds) {
  PickerList list(found(), {NOW, 0});
  // From row 1 a move of -10 would land on -9; it is held at 0 instead of wrapping around as an
  // unsigned number would.
  list.move(-10);
  EXPECT_EQ(list.cursor(), 0u);
  list.move(100);
  EXPECT_EQ(list.cursor(), list.rows().size() - 1);
  list.first();
  EXPECT_EQ(list.cursor(), 0u);
  list.last();
  // Five targets and two headings make seven rows, so the last one is row 6.
  EXPECT_EQ(list.cursor(), 6u);
}

TEST(PickerList, SpaceTicksARowAndOnAHeadingItsGroup) {
  PickerList list(found(), {NOW, 0});
  list.toggle();
  EXPECT_EQ(ticked_paths(list), (std::vector<std::string>{"/p/a/target"}));
  list.toggle();
  EXPECT_TRUE(ticked_paths(list).empty());
  // From row 1 to row 4, past the three Rust targets.
  list.move(3);  // the node_modules heading
  list.toggle();
  EXPECT_EQ(ticked_paths(list), (std::vector<std::string>{"/p/web/node_modules", "/p/App/node_modules"}));
  EXPECT_EQ(list.group(ArtifactGroup::NodeModules).ticked, 2u);
  EXPECT_EQ(list.group(ArtifactGroup::Rust).ticked, 0u);
}

// With one of three ticked, the first group tick completes the group to 3; with 3 of 3 ticked, the
// second clears it to 0. A partly ticked group is thus never cleared by a single press.
TEST(PickerList, AGroupTickUnticksOnlyWhenAllAreTicked) {
  PickerList list(found(), {NOW, 0});
  list.toggle();  // /p/a/target alone
  list.toggle_group();
  EXPECT_EQ(list.ticked_count(), 3u);  // the rest of Rust joined it
  list.toggle_group();
  EXPECT_EQ(list.ticked_count(), 0u);
}

TEST(PickerList, AGroupTickUnderAFilterTicksOnlyWhatIsShown) {
  PickerList list(found(), {NOW, 0});
  // This hides /tmp/c-target, the third Rust target. The group tick must leave it alone, so that
  // nothing out of the user's sight is selected for removal.
  list.filter("/p/");
  list.first_target();
  list.toggle_group();
  EXPECT_EQ(ticked_paths(list), (std::vector<std::string>{"/p/a/target", "/p/b/target"}));
}

// The filter looks anywhere in the path. A text in lower case matches either case, so "app" finds
// /p/App; one capital makes the match exact, so "APP" finds nothing.
TEST(PickerList, FilterIgnoresCaseUnlessItHasACapital) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"app", {"# node_modules", "/p/App/node_modules"}},
      {"App", {"# node_modules", "/p/App/node_modules"}},
      {"APP", {}},
      {"target", {"# rust", "/p/a/target", "/p/b/target", "/tmp/c-target"}},
      {"", {"# rust", "/p/a/target", "/p/b/target", "/tmp/c-target", "# node_modules", "/p/web/node_modules",
            "/p/App/node_modules"}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh list, so neither the filter nor the cursor of the case before can
    // affect it.
    PickerList list(found(), {NOW, 0});
    list.filter(c.text);
    std::vector<std::string> rows;
    // Drops the cursor's mark: this test is about which rows remain, not where the cursor lands.
    for (std::string s : shown(list)) rows.push_back(s.substr(1));
    EXPECT_EQ(rows, c.rows) << "filter '" << c.text << "'";
  }
}

// The cursor is tied to the target: it goes from row 5 to row 1 when the filter removes the rows
// above, and back to row 5 once the filter is cleared.
TEST(PickerList, TheCursorStaysOnItsRowThroughAFilterThatKeepsIt) {
  PickerList list(found(), {NOW, 0});
  list.move(4);  // /p/web/node_modules
  list.filter("web");
  EXPECT_EQ(shown(list), (std::vector<std::string>{" # node_modules", ">/p/web/node_modules"}));
  list.filter("");
  EXPECT_EQ(shown(list)[5], ">/p/web/node_modules");
}

TEST(PickerList, FoldingHidesAGroupsRowsAndPutsTheCursorOnItsHeading) {
  PickerList list(found(), {NOW, 0});
  list.move(1);  // /p/b/target
  // Fold acts on the group the cursor is in, even from a target's row. That row disappears, so the
  // cursor moves up to the heading, which stays visible.
  list.fold();
  EXPECT_TRUE(list.folded(ArtifactGroup::Rust));
  EXPECT_EQ(shown(list), (std::vector<std::string>{"># rust", " # node_modules", " /p/web/node_modules",
                                                   " /p/App/node_modules"}));
  // A folded group still ticks whole.
  list.toggle();
  EXPECT_EQ(list.ticked_count(), 3u);
  list.unfold();
  // All seven rows are back, and the cursor stays on the heading rather than returning to the
  // target it was on before the fold.
  EXPECT_EQ(list.rows().size(), 7u);
  EXPECT_EQ(list.cursor(), 0u);
}

TEST(PickerList, OldTargetsAreTickedNowAndAsTheyArriveUnlessTheUserChose) {
  PickerList list(found(), {NOW, 0});
  list.measured(0, 10, Timestamp{NOW - 40 * DAY, 0}, 0);  // old, measured before the tick
  list.measured(2, 10, Timestamp{NOW - 2 * DAY, 0}, 0);   // young
  // The age limit stays in force after this call: targets measured later are judged by it on
  // arrival, as entry 3 is below.
  list.tick_old(Duration::days(30), {NOW, 0});
  EXPECT_EQ(ticked_paths(list), (std::vector<std::string>{"/p/a/target"}));

  // /p/web/node_modules is unticked by hand before its size arrives: the user's choice stands.
  list.move(4);
  list.toggle();
  // The second toggle returns the row to unticked, the state it started in, but it still counts as
  // a choice. Entry 1 then arrives 90 days old and must stay unticked.
  list.toggle();
  list.measured(1, 10, Timestamp{NOW - 90 * DAY, 0}, 0);
  list.measured(3, 10, Timestamp{NOW - 30 * DAY, 0}, 0);  // exactly the age counts as old
  list.measured(4, 10, std::nullopt, 0);                  // no verified time: never old
  EXPECT_EQ(ticked_paths(list), (std::vector<std::string>{"/p/a/target", "/p/App/node_modules"}));
}

TEST(PickerList, ADroppedTargetLeavesTheRowsAndTheSelection) {
  PickerList list(found(), {NOW, 0});
  list.move(1);
  list.toggle();  // /p/b/target
  list.move(-1);
  list.toggle();  // /p/a/target
  // Entry 2 is ticked when it is dropped, so it has to leave the selection as well as the rows,
  // and the Rust count falls from 3 to 2.
  list.drop(2);
  EXPECT_EQ(ticked_paths(list), (std::vector<std::string>{"/p/a/target"}));
  EXPECT_EQ(list.group(ArtifactGroup::Rust).targets, 2u);
  for (const PickerRow& r : list.rows()) {
    if (r.kind == PickerRow::Kind::Target) {
      // The other entries keep their numbers. Had they closed the gap, /p/App/node_modules would
      // have become entry 2 and this check would fail.
      EXPECT_NE(r.entry, 2u);
    }
  }
}

TEST(PickerList, AnEmptyListHasNoRowsAndKeysDoNothing) {
  // With no rows the cursor still reads 0, which is then not a valid row; code that uses it must
  // check rows() first.
  PickerList list({}, {NOW, 0});
  list.move(1);
  list.toggle();
  list.toggle_group();
  list.fold();
  EXPECT_TRUE(list.rows().empty());
  EXPECT_EQ(list.cursor(), 0u);
  EXPECT_EQ(list.ticked_count(), 0u);
}

// --- keys ----------------------------------------------------------------------------------------

using K = PickerKey::Kind;

// Presses the keys in order, with a page of 10 rows, and stops at the first one that ends the
// picker, so later keys never reach an input that is finished. The result is Open when no key
// ended it, also for an empty list of keys.
PickerEnd press_all(PickerInput& input, const std::vector<PickerKey>& keys) {
  PickerEnd end = PickerEnd::Open;
  for (const PickerKey& k : keys) {
    end = input.press(k, 10, {NOW, 0});
    if (end != PickerEnd::Open) break;
  }
  return end;
}

TEST(PickerInput, KeysMoveTickFilterAndConfirm) {
  PickerList list(found(), {NOW, 0});
  PickerInput input(list, Duration::days(30), false);
  // j, Space: /p/b/target; / "app" Enter: the filter kept, the cursor on its first match; Space.
  EXPECT_EQ(press_all(input, {PickerKey::of('j'), PickerKey::of(' '), PickerKey::of('/'), PickerKey::of('a'),
                              PickerKey::of('p'), PickerKey::of('p'), PickerKey::of(K::Enter), PickerKey::of(' ')}),
            PickerEnd::Open);
  EXPECT_EQ(input.mode(), PickerMode::List);
  EXPECT_EQ(list.filter(), "app");
  // The filter hides /p/b/target but does not untick it, so both ticks are there.
  EXPECT_EQ(ticked_paths(list), (std::vector<std::string>{"/p/b/target", "/p/App/node_modules"}));
  // Enter asks; anything but y goes back without removing.
  EXPECT_EQ(press_all(input, {PickerKey::of(K::Enter)}), PickerEnd::Open);
  EXPECT_EQ(input.mode(), PickerMode::Confirm);
  EXPECT_EQ(press_all(input, {PickerKey::of('n')}), PickerEnd::Open);
  EXPECT_EQ(input.mode(), PickerMode::List);
  // Going back with n kept the ticks, so Enter can ask again at once.
  EXPECT_EQ(press_all(input, {PickerKey::of(K::Enter), PickerKey::of('y')}), PickerEnd::Remove);
}

TEST(PickerInput, EscapeInTheFilterLineClearsItAndInTheListLeaves) {
  PickerList list(found(), {NOW, 0});
  PickerInput input(list, Duration::days(30), false);
  press_all(input, {PickerKey::of('/'), PickerKey::of('w'), PickerKey::of('e'), PickerKey::of(K::Backspace)});
  EXPECT_EQ(input.typed(), "w");
  // The list is filtered at every key, without waiting for Enter, and Backspace widens it again.
  EXPECT_EQ(list.filter(), "w");
  EXPECT_EQ(press_all(input, {PickerKey::of(K::Escape)}), PickerEnd::Open);
  EXPECT_EQ(list.filter(), "");
  EXPECT_EQ(list.rows().size(), 7u);
  // The first Escape only left the filter line; the same key in the list ends the picker.
  EXPECT_EQ(press_all(input, {PickerKey::of(K::Escape)}), PickerEnd::Quit);
}

TEST(PickerInput, EndingKeys) {
  // Keys to press from a fresh list, whether it is a dry run, and how the picker should stand
  // after the last key. A leading space ticks /p/a/target, since the cursor starts there.
  struct Case {
    std::vector<PickerKey> keys;
    bool dry_run;
    PickerEnd end;
  };
  const Case cases[] = {
      {{PickerKey::of('q')}, false, PickerEnd::Quit},
      {{PickerKey::of(K::Interrupt)}, false, PickerEnd::Quit},
      {{PickerKey::of(' '), PickerKey::of(K::Enter), PickerKey::of(K::Interrupt)}, false, PickerEnd::Quit},
      // Nothing ticked: Enter only says so.
      {{PickerKey::of(K::Enter)}, false, PickerEnd::Open},
      {{PickerKey::of(' '), PickerKey::of(K::Enter), PickerKey::of('Y')}, false, PickerEnd::Remove},
      // A dry run asks nothing: nothing will be removed.
      {{PickerKey::of(' '), PickerKey::of(K::Enter)}, true, PickerEnd::Remove},
      // The keys page takes any key back to the list: q there does not leave.
      {{PickerKey::of('?'), PickerKey::of('q')}, false, PickerEnd::Open},
      // A letter in the filter line is text, not a key.
      {{PickerKey::of('/'), PickerKey::of('q')}, false, PickerEnd::Open},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    PickerList list(found(), {NOW, 0});
    PickerInput input(list, Duration::days(30), cases[i].dry_run);
    // The case number is printed because the keys themselves would not be readable in a failure.
    EXPECT_EQ(press_all(input, cases[i].keys), cases[i].end) << "case " << i;
  }
}

TEST(PickerInput, OTicksTheOldAndSaysSoWhenNothingCanBeOld) {
  PickerList list(found(), {NOW, 0});
  list.measured(0, 10, Timestamp{NOW - 40 * DAY, 0}, 0);
  PickerInput input(list, Duration::days(30), false);
  press_all(input, {PickerKey::of('o')});
  EXPECT_EQ(ticked_paths(list), (std::vector<std::string>{"/p/a/target"}));

  PickerList other(found(), {NOW, 0});
  other.measured(0, 10, Timestamp{NOW - 40 * DAY, 0}, 0);
  // Without an age limit nothing can be called old, not even the target of 40 days: o ticks
  // nothing and leaves a notice, so that the key does not seem dead.
  PickerInput without_age(other, std::nullopt, false);
  press_all(without_age, {PickerKey::of('o')});
  EXPECT_EQ(other.ticked_count(), 0u);
  EXPECT_FALSE(without_age.notice().empty());
}

TEST(PickerInput, PageKeysMoveByAPageLessOneRow) {
  std::vector<TargetDir> many;
  // The temporary string lives until the end of the statement, so the pointer from c_str() is
  // still valid while make() reads it.
  for (int i = 0; i < 40; ++i) many.push_back(make(("/p/" + std::to_string(i) + "/target").c_str(), TargetKind::Target));
  PickerList list(many, {NOW, 0});
  PickerInput input(list, Duration::days(30), false);
  std::size_t start = list.cursor();
  input.press(PickerKey::of(K::PageDown), 10, {NOW, 0});
  // A page of 10 moves 9 rows, from 1 to 10, so one row of the old page stays in view.
  EXPECT_EQ(list.cursor(), start + 9);
  input.press(PickerKey::of(K::PageUp), 10, {NOW, 0});
  EXPECT_EQ(list.cursor(), start);
  input.press(PickerKey::of(K::End), 10, {NOW, 0});
  // 40 targets and one heading give rows 0 to 40.
  EXPECT_EQ(list.cursor(), 40u);
  input.press(PickerKey::of(K::Home), 10, {NOW, 0});
  EXPECT_EQ(list.cursor(), 0u);
}

TEST(PickerInput, UnicodeIsTypedAndErasedWhole) {
  EXPECT_EQ(utf8_of(U'é'), "\xC3\xA9");
  EXPECT_EQ(utf8_of(U'\U0001F600'), "\xF0\x9F\x98\x80");
  // A surrogate is not a character on its own and has no UTF-8 form, so it yields no bytes.
  EXPECT_EQ(utf8_of(0xD800), "");
  PickerList list(found(), {NOW, 0});
  PickerInput input(list, Duration::days(30), false);
  press_all(input, {PickerKey::of('/'), PickerKey::of(U'ü'), PickerKey::of(U'漢'), PickerKey::of(K::Backspace)});
  // Backspace removed all three bytes of the last character and left both bytes of the one before.
  // Erasing a single byte would leave broken UTF-8 in the filter.
  EXPECT_EQ(input.typed(), "\xC3\xBC");
}

}  // namespace
}  // namespace druvo::cli
