/*
 * Checks the verdict's kind, wording and drawing against hand-made states. The helpers build
 * targets by age relative to one fixed instant, which is also the time passed to verdict(), so
 * results don't depend on the real clock. The first tests compare values and texts; the last two
 * draw into a band of their own and look through its children, with a width scope in force because
 * draw reads the layout width.
 */
#include "app/ui/scan/scan_verdict.h"

#include <gtest/gtest.h>
#include <algorithm>
#include "app/ui/kit/widgets.h"

#include "app/platform/controls.h"
#include "app/ui/kit/layout.h"

namespace druvo::ui {
namespace {

constexpr std::int64_t NOW = 1'800'000'000;
constexpr std::int64_t DAY = 86400;

// A negative age gives a time in the future. The default size is above zero, so a target counts as
// non-empty unless a test says otherwise.
TargetDir aged(const std::string& path, std::int64_t age_secs, std::uint64_t size = 1000,
               TargetKind kind = TargetKind::Target) {
  TargetDir t;
  t.path = path;
  t.modified = Timestamp{NOW - age_secs, 0};
  t.size = size;
  t.kind = kind;
  return t;
}

// The limit is 7 days for every state made here. With all_settled false nothing is settled, and
// the test fills in which targets are measured.
app::AppState state_of(std::vector<TargetDir> targets, app::IndexSet selected = {}, bool all_settled = true) {
  Config c;
  c.max_age_days = 7;
  app::AppState s(c);
  s.targets = std::move(targets);
  if (all_settled)
    for (std::size_t i = 0; i < s.targets.size(); ++i) s.settled.insert(i);
  s.selected = std::move(selected);
  return s;
}

// One row of the table: the inputs to verdict() and the kind and two texts expected from it.
struct Case {
  const char* what;
  app::AppState state;
  bool discovering;
  Verdict::Kind kind;
  std::string main;
  std::string right;
};

TEST(ScanVerdict, Table) {
  using K = Verdict::Kind;
  std::vector<Case> cases;
  cases.push_back({"discovery running", state_of({aged("/p/a/target", 0)}), true, K::Discovering,
                   "Finding build artifacts…", ""});
  {
    app::AppState s = state_of({aged("/p/a/target", 0), aged("/p/b/target", 0)}, {}, false);
    // Just the second target is measured, which gives the "1 of 2".
    s.settled = {1};
    cases.push_back({"one of two measured", std::move(s), false, K::Measuring, "Measuring build artifacts…",
                     "1 of 2 measured"});
  }
  // One hour is left before the limit: 3,600 s is no full day plus a remainder, so it rounds up to
  // 1d.
  cases.push_back({"aged 6 days 23 hours", state_of({aged("/p/a/target", 7 * DAY - 3600)}), false, K::AllClear,
                   "✓ All clear · nothing older than 7d", "next in 1d"});
  // The limit is inclusive: at exactly 7 days a target is old. Its 2048 bytes read as 2.0 KB.
  cases.push_back({"aged exactly 7 days", state_of({aged("/p/a/target", 7 * DAY, 2048)}), false, K::Old,
                   "1 old · up to 2.0 KB can go", ""});
  // The toolchain is 30 days old but is not offered for ticking, and the other target is a day
  // old, so the verdict falls through to HandOnly with a count of 1.
  cases.push_back({"only an old toolchain",
                   state_of({aged("/r/toolchains/nightly", 30 * DAY, 5000, TargetKind::Toolchain),
                             aged("/p/a/target", DAY)}),
                   false, K::HandOnly, "1 old devices/toolchains · tick by hand", ""});
  // Index 1 is unticked, which is enough to lose "all ticked". The bytes cover all three old
  // targets, ticked or not: 3000 / 1024 is about 2.9 KB.
  cases.push_back({"three old, two ticked",
                   state_of({aged("/p/a/target", 9 * DAY), aged("/p/b/target", 10 * DAY), aged("/p/c/target", 11 * DAY)},
                            {0, 2}),
                   false, K::Old, "3 old · up to 2.9 KB can go", ""});
  // Differs from the case before in the selection alone, so the change of text comes from the
  // ticks.
  cases.push_back({"three old, all ticked",
                   state_of({aged("/p/a/target", 9 * DAY), aged("/p/b/target", 10 * DAY), aged("/p/c/target", 11 * DAY)},
                            {0, 1, 2}),
                   false, K::Old, "All 3 old ticked", ""});
  {
    // Two pnpm projects whose 2.0 KB each are hard links into a store nobody listed: the analysis
    // knows removing them frees only their own 512 bytes.
    app::AppState s = state_of({aged("/p/a/node_modules", 9 * DAY, 2560), aged("/p/b/node_modules", 9 * DAY, 2560)});
    Reclaim r;
    r.paths = {"/p/a/node_modules", "/p/b/node_modules"};
    r.attribution.exclusive = {512, 512};
    // The 2048 shared bytes have a third holder, index 2, beyond the two listed paths. They stay
    // out of the figure, which is 512 + 512 = 1024 bytes, or 1.0 KB, although the sizes add up to
    // 5120.
    r.attribution.shared = {{{0, 1, 2}, 2048}};
    s.reclaim = r;
    cases.push_back({"old, mostly shared with outside", std::move(s), false, K::Old, "2 old · up to 1.0 KB can go", ""});
  }
  cases.push_back({"no targets", state_of({}), false, K::Empty, "", ""});
  // Past the limit but of size 0: empty targets are set aside before ages are looked at, so this
  // is Empty and not Old.
  cases.push_back({"every target measured empty", state_of({aged("/p/a/target", 30 * DAY, 0)}), false, K::Empty, "",
                   ""});

  for (const Case& c : cases) {
    // Names the case in any failure below, since all of them share the same three checks.
    SCOPED_TRACE(c.what);
    Verdict v = scan_verdict::verdict(c.state, c.discovering, Timestamp{NOW, 0});
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(scan_verdict::main_text(v), c.main);
    EXPECT_EQ(scan_verdict::right_text(v), c.right);
  }
}

// The young target has 6 days left, the other two just under 2, so list order must settle the tie
// between them.
TEST(ScanVerdict, NextTargetIsTheOneClosestToTurningOld) {
  app::AppState s = state_of({aged("/p/young/target", DAY), aged("/p/older/target", 5 * DAY + 1),
                              aged("/p/tie/target", 5 * DAY + 1)});
  Verdict v = scan_verdict::verdict(s, false, Timestamp{NOW, 0});
  ASSERT_EQ(v.kind, Verdict::Kind::AllClear);
  ASSERT_TRUE(v.next);
  // Two days less one second left: rounded up to 2; the earlier of the tied targets wins.
  EXPECT_EQ(v.next->name, "older");
  EXPECT_EQ(v.next->days, 2u);
  EXPECT_EQ(scan_verdict::info_tip(v),
            "Old means untouched for 7 days or more. Simulator devices and toolchains are never ticked for you.\n"
            "Sizes are as scanned: builds that share blocks (reflinks) overlap, so cleaning can free less than the sum.\n"
            "Next to turn old: older, in 2d.");
}

// A time one day ahead has no age to count down from, and the verdict reports the target as old
// instead of naming it as next.
TEST(ScanVerdict, FutureTimesAreOldAndNeverNext) {
  TargetDir future = aged("/p/future/target", -DAY);
  app::AppState s = state_of({future});
  Verdict v = scan_verdict::verdict(s, false, Timestamp{NOW, 0});
  EXPECT_EQ(v.kind, Verdict::Kind::Old);
  EXPECT_EQ(v.count, 1u);
}

// The "Tick them" button stands in for the right-hand text only while old targets are unticked.
TEST(ScanVerdict, TickThemOnlyWhileOldTargetsAreUnticked) {
  // Must outlive every call of the lambda below, and its width matches the band's.
  layout::WidthScope width(380);
  auto buttons_in = [](const Verdict& v) {
    platform::View band(nullptr, {0, 0, 380, 30});
    scan_verdict::draw(&band, v, Theme::light());
    std::vector<int> tags;
    // The tags are copied out as plain numbers because the band, and the buttons with it, goes
    // when the lambda returns.
    for (auto* b : platform::find_items<platform::Button>(&band)) tags.push_back(b->tag());
    return tags;
  };
  // Built by hand, with all_ticked left at its default of false, so the first drawing has the
  // button.
  Verdict old;
  old.kind = Verdict::Kind::Old;
  old.count = 3;
  old.keep_days = 7;
  EXPECT_EQ(buttons_in(old), std::vector<int>{2008});
  old.all_ticked = true;
  EXPECT_TRUE(buttons_in(old).empty());
}


// "next in 30d" never runs under the verdict or its info mark, whatever the column's width; where
// it cannot fit it is left out rather than drawn over them.
TEST(ScanVerdict, RightTextKeepsClearOfTheInfoMark) {
  Verdict v;
  v.kind = Verdict::Kind::AllClear;
  v.keep_days = 30;
  v.next = Verdict::Next{"webapp", 30};
  // The right text starts at 246 or later and ends 16 before the edge, so at 260 there is no room
  // at all, while 480 leaves plenty; the widths between them may go either way with the font.
  for (double w : {480.0, 380.0, 340.0, 300.0, 260.0}) {
    layout::WidthScope width(w);
    platform::View band(nullptr, {0, 0, w, 30});
    scan_verdict::draw(&band, v, Theme::light());
    double left_part_end = 0;
    platform::Label* right = nullptr;
    for (platform::View* child : band.children()) {
      auto* label = dynamic_cast<platform::Label*>(child);
      if (label && label->text().toStdString() == "next in 30d") {
        right = label;
        continue;
      }
      // Collects the rightmost edge of everything except the right-hand text, so the info mark is
      // covered as well as the verdict.
      left_part_end = std::max(left_part_end, child->frame().x + child->frame().width);
    }
    // Without this the test would pass even if the text were never drawn, as the checks below are
    // skipped when it is absent.
    if (w == 480) ASSERT_NE(right, nullptr) << "a wide column has room for it";
    if (right) {
      // The label is right-aligned in a wider frame, so its words begin at the right edge minus
      // their width, not at the frame's x.
      double text_start = right->frame().x + right->frame().width - widgets::fitted_width("next in 30d", false, 11.5);
      EXPECT_GE(text_start, left_part_end) << "width " << w;
      EXPECT_LE(right->frame().x + right->frame().width, w - 16 + 0.001);
    }
  }
}

}  // namespace
}  // namespace druvo::ui
