// The settings page built from the state: its heights in the popover, its place in the window,
// the texts and values of its rows, the command and tag every row sends, and pictures of it in
// both palettes (settings_light.png, settings_dark.png in the build's test-output).
#include "app/ui/settings/settings_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QWheelEvent>
#include <algorithm>
#include <memory>

#include "app/logic/actions.h"
#include "app/logic/app_fixture.h"
#include "app/logic/flags.h"
#include "app/platform/host.h"
#include "app/platform/application.h"
#include "app/platform/controls.h"
#include "app/platform/scroll.h"
#include "app/platform/symbol.h"
#include "app/ui/kit/layout.h"
#include "app/ui/settings/settings_chrome.h"
#include "app/ui/settings/settings_roots.h"
#include "app/ui/settings/settings_row.h"
#include "app/ui/settings/settings_view.h"
#include "app/ui/text/version_text.h"
#include "tests/support/x_session.h"

namespace druvo::ui {
namespace {

namespace fs = std::filesystem;
using app::Command;
using app::Page;
using platform::Button;
using platform::Label;
using platform::Rect;
using ::testing::ElementsAreArray;

// Builds settings pages from the shared app state and finds their parts by text, command or tag. A
// page shows the state as it was when built, so a test changes the state first and then calls
// build() again.
class SettingsPage : public app::testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Switched off for the test and on again in TearDown, so the setting does not carry over into
    // the tests that follow.
    platform::use_theme_symbols(false);
    send(Command::OpenSettings);  // also closes any list left open
  }
  void TearDown() override {
    // The page goes before the base fixture is torn down, because its views were built with the
    // app's handler.
    page_.reset();
    platform::use_theme_symbols(true);
    AppFixture::TearDown();
  }

  // Builds the popover page (or the window page W × H) from the state and keeps it.
  platform::View* build(std::optional<std::pair<double, double>> window = std::nullopt) {
    // The old page is deleted here, so pointers taken from an earlier build, to rows, labels or
    // buttons, must not be used after this call. The new page belongs to page_; callers get a
    // plain pointer to it.
    page_.reset();
    Theme theme = theme_;
    platform::View* v = app::with_state_ret<platform::View*>(nullptr, [&](app::AppState& s) -> platform::View* {
      if (window) return settings_frame::build_wide(s, theme, *app::handler(), window->first, window->second);
      // The popover width holds until the lambda returns. build_wide opens a scope of its own, so
      // the window branch needs none. The height of 0 is not read when in_window is false.
      layout::WidthScope width(layout::POPOVER_WIDTH);
      return settings_frame::build_column(s, theme, *app::handler(), false, 0).first;
    });
    page_.reset(v);
    return v;
  }

  template <typename T>
  std::vector<T*> all(platform::View* root) {
    return platform::find_items<T>(root);
  }

  // Buttons in the order they were made.
  std::vector<std::pair<std::string, int>> commands(platform::View* root) {
    std::vector<std::pair<std::string, int>> out;
    for (Button* b : all<Button>(root)) out.emplace_back(b->command(), b->tag());
    return out;
  }

  // Returns the first exact match, or null. A short text such as "1d" can stand both in a row and
  // in its list, so pass the row instead of the page when the place matters.
  Label* label(platform::View* root, const std::string& text) {
    for (Label* l : all<Label>(root))
      if (l->text_attributes().text == text) return l;
    return nullptr;
  }

  // The row holding the label with this text.
  settings_row::SettingsRow* row_of(platform::View* root, const std::string& text) {
    // Only the label's direct parent is tried: a label that is missing, or that sits in some other
    // kind of view, gives null.
    Label* l = label(root, text);
    return l ? dynamic_cast<settings_row::SettingsRow*>(l->parent()) : nullptr;
  }

  // The command alone is not enough, because several buttons share one: the remove buttons of two
  // roots differ only in their tags, 2300 and 2301.
  Button* button(platform::View* root, const std::string& command, int tag) {
    for (Button* b : all<Button>(root))
      if (b->command() == command && b->tag() == tag) return b;
    return nullptr;
  }

  // Changes the config in memory and neither saves it nor rebuilds the page.
  void config(const std::function<void(Config&)>& f) {
    app::with_state([&](app::AppState& s) { f(s.config); });
  }

  // Read by the next build(); the picture test swaps it to change the palette.
  Theme theme_ = Theme::light();
  std::unique_ptr<platform::View> page_;
};

std::string cmd(Command c) { return std::string(app::command_name(c)); }

TEST_F(SettingsPage, PopoverHeightIsCappedByWhichListIsOpen) {
  struct Case {
    std::optional<Command> toggle;  // the row that opens its list
    // The page is its viewport plus the 56-point header and the 44-point footer: 590 + 100 = 690.
    double viewport, page;
  } cases[] = {
      {std::nullopt, 440, 540},
      {Command::SettingsInterval, 590, 690},
      {Command::SettingsDepth, 560, 660},
  };
  for (const Case& c : cases) {
    // Tag 0 is the row itself, not a choice in its list, so this opens the list. The same message
    // after the checks closes it, and the next case starts with no list open.
    if (c.toggle) send(*c.toggle, 0);
    platform::View* page = build();
    EXPECT_EQ(page->frame().height, c.page);
    std::vector<platform::ScrollView*> scrolls = all<platform::ScrollView>(page);
    ASSERT_EQ(scrolls.size(), 1u);
    Rect f = platform::frame_of(scrolls[0]);
    // Heights count up from the bottom, so the list starts at 44, right above the footer.
    EXPECT_EQ(f, (Rect{0, 44, 380, c.viewport}));
    EXPECT_GT(scrolls[0]->document_height(), c.viewport) << "the body is taller than the cap: it scrolls";
    if (c.toggle) send(*c.toggle, 0);  // close it again
  }
}

TEST_F(SettingsPage, TheWindowCentresAColumnAtMost560Wide) {
  struct Case {
    double width;
    // The left edge is half the spare width: (1200 − 560) / 2 = 320, and 0 when the window is
    // exactly as wide as the column.
    double x;
  } cases[] = {{1200, 320}, {960, 200}, {820, 130}, {560, 0}};
  for (const Case& c : cases) {
    platform::View* page = build(std::pair{c.width, 700.0});
    EXPECT_EQ(page->frame(), (Rect{0, 0, c.width, 700}));
    // The sheet also holds separators and a stripe, so the column is recognised as the direct
    // child that has a scroll view inside.
    std::vector<platform::View*> columns;
    for (platform::View* v : page->children()) {
      if (all<platform::ScrollView>(v).size() == 1) columns.push_back(v);
    }
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0]->frame(), (Rect{c.x, 0, 560, 700})) << c.width;
    // Its viewport fills the height between the header and the footer.
    EXPECT_EQ(platform::frame_of(all<platform::ScrollView>(columns[0])[0]), (Rect{0, 44, 560, 600}));
  }
  EXPECT_EQ(layout::width(), layout::POPOVER_WIDTH) << "the width of the build is restored";
}

TEST_F(SettingsPage, AutoCleanValueAndTickedChoice) {
  // A choice's tag is 2400 plus its hours, so 24 hours gives 2424. The values 3 and 48 are not
  // offered in the list: the row then reads "custom" and no choice is ticked.
  struct Case {
    std::uint64_t hours;
    std::string value;
    std::optional<int> ticked;  // tag of the choice shown bold with a tick
  } cases[] = {
      {0, "Off", 2400}, {1, "1h", 2401}, {3, "custom", std::nullopt}, {24, "1d", 2424}, {48, "custom", std::nullopt},
  };
  // Opened once before the loop: neither config() nor build() closes the list, so its lines are
  // there for every case.
  send(Command::SettingsInterval, 0);  // open the list
  for (const Case& c : cases) {
    config([&](Config& cfg) { cfg.auto_clean_hours = c.hours; });
    platform::View* page = build();
    settings_row::SettingsRow* row = row_of(page, "Auto clean");
    ASSERT_NE(row, nullptr);
    EXPECT_NE(label(row, c.value), nullptr) << c.hours;
    // Taken from the choices themselves, apart from the drawn page, to check that there is exactly
    // one selected choice, or none for a custom value.
    std::vector<int> bold;
    for (const settings_row::ChoiceSpec& s : settings_view::interval_choices(c.hours))
      if (s.selected) bold.push_back(s.tag);
    for (const char* text : {"Off", "1h", "6h", "12h", "1d"}) {
      settings_row::SettingsRow* line = nullptr;
      // The row's own value can equal a choice's text, so the row is left out, and the height of
      // 30 sets the list's lines apart from the full rows.
      for (settings_row::SettingsRow* r : all<settings_row::SettingsRow>(page))
        if (r != row && label(r, text) != nullptr && r->frame().height == 30) line = r;
      ASSERT_NE(line, nullptr) << text;
      bool is_bold = label(line, text)->text_attributes().font == platform::FontKind::Bold;
      Button* b = all<Button>(line)[0];
      // An empty optional never equals a tag, so for a custom value this demands that no line is
      // bold.
      EXPECT_EQ(is_bold, c.ticked == b->tag()) << c.hours << " " << text;
      EXPECT_EQ(b->command(), cmd(Command::SettingsInterval));
    }
    EXPECT_EQ(bold.size(), c.ticked ? 1u : 0u);
  }
}

TEST_F(SettingsPage, PausedSubtitleMakesTheAutoCleanRowTaller) {
  // The pause needs both parts: keep-days at 0 and auto clean switched on. With both at 0 there is
  // nothing to pause, and the row keeps its 38 points; the subtitle adds 10.
  struct Case {
    std::uint64_t days, hours;
    bool paused;
    double height;
  } cases[] = {{0, 6, true, 48}, {0, 0, false, 38}, {7, 6, false, 38}};
  for (const Case& c : cases) {
    config([&](Config& cfg) {
      cfg.max_age_days = c.days;
      cfg.auto_clean_hours = c.hours;
    });
    platform::View* page = build();
    settings_row::SettingsRow* row = row_of(page, "Auto clean");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->frame().height, c.height);
    EXPECT_EQ(label(row, "Paused: set keep-days above 0") != nullptr, c.paused);
  }
}

TEST_F(SettingsPage, KeepDaysLabelShowsTheStoredValueWhileTheSliderStopsAt30) {
  // The label and the knob must be checked apart, since they part ways above 30: 45 stored days
  // read "45 days" while the knob stands at 30. A single day drops the plural.
  struct Case {
    std::uint64_t days;
    std::string text;
    double knob;
  } cases[] = {{0, "0 days", 0}, {1, "1 day", 1}, {7, "7 days", 7}, {30, "30 days", 30}, {45, "45 days", 30},
               {10000, "10000 days", 30}};
  for (const Case& c : cases) {
    config([&](Config& cfg) { cfg.max_age_days = c.days; });
    platform::View* page = build();
    EXPECT_NE(label(page, c.text), nullptr) << c.days;
    std::vector<platform::Slider*> sliders = all<platform::Slider>(page);
    ASSERT_EQ(sliders.size(), 1u);
    EXPECT_EQ(sliders[0]->value_points(), c.knob);
    EXPECT_EQ(sliders[0]->minimum_value(), 0);
    EXPECT_EQ(sliders[0]->maximum_value(), 30);
    EXPECT_EQ(sliders[0]->command(), cmd(Command::SettingsSetMaxAge));
  }
}

// The wheel scrolls the page, whatever passes under the pointer: over the keep-days slider the
// turn is left to the page around it (Qt hands an ignored wheel event on to the parents, up to
// the scroll view); the knob stays and no value is sent, whichever way and however far.
TEST_F(SettingsPage, WheelOverTheSliderIsLeftToThePageAndChangesNothing) {
  config([&](Config& cfg) { cfg.max_age_days = 7; });
  // config() changes memory only, so the value is saved here to give a file whose text can be
  // compared after the turns.
  app::with_state([](app::AppState& s) { s.config.save(); });
  fs::path file = config_path().value();
  platform::View* page = build();
  // Shown as a surface shows it: the slider is a real widget inside the surface's host.
  platform::Host host;
  // The host gets the page's full size, so points within the page can be used as points on the
  // host.
  host.resize(int(page->frame().width), int(page->frame().height));
  host.set_root(page);
  host.show();
  QApplication::processEvents();
  platform::Slider* slider = all<platform::Slider>(page).at(0);
  platform::ScrollView* scroll = all<platform::ScrollView>(page).at(0);
  // Without room to scroll, the later check that the page moved could never pass.
  ASSERT_GT(scroll->max_distance_from_top(), 0);
  // Sends one wheel event straight to a widget and tells whether it was accepted. Qt counts 120
  // units for one notch; negative notches turn toward the end of the page.
  auto turn = [&](QWidget* over, QPointF at, int notches) {
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
    QApplication::processEvents();
    return wheel.isAccepted();
  };
  std::string before = druvo::testing::read_file(file);
  QSlider* knob = slider->native();
  QPointF middle(knob->width() / 2.0, knob->height() / 2.0);
  // The slider scrolled into the middle of the page, where the pointer can meet it.
  scroll->scroll_to_distance_from_top(slider->rect_in_host().top() - scroll->document()->rect_in_host().top() -
                                      scroll->visible_height() / 2);
  QPointF over_slider = slider->rect_in_host().center();
  // Makes sure the point really meets the slider; otherwise the turns sent to the host would test
  // some other part of the page.
  ASSERT_EQ(host.item_at(over_slider), slider);
  // A turn can be accepted without moving anything when the page already stands at that end, so
  // movement is collected over all the turns and not demanded of each.
  bool scrolled = false;
  // Small and large turns both ways: a slider that took even one of them would leave its value of
  // 7.
  for (int notches : {-1, -3, -20, 1, 4, 30, -2}) {
    EXPECT_FALSE(turn(knob, middle, notches)) << notches << ": the slider kept the wheel to itself";
    EXPECT_EQ(slider->value_points(), 7) << notches;
    // The surface hands a turn over the slider on to the scroll view around it.
    double d = scroll->distance_from_top();
    EXPECT_TRUE(turn(&host, over_slider, notches)) << notches;
    scrolled = scrolled || scroll->distance_from_top() != d;
    EXPECT_EQ(slider->value_points(), 7) << notches;
  }
  EXPECT_TRUE(scrolled) << "the turns over the slider went on to the page";
  EXPECT_EQ(app::with_state_ret<std::uint64_t>(0, [](app::AppState& s) { return s.config.max_age_days; }), 7u);
  EXPECT_EQ(druvo::testing::read_file(file), before);
  // The turns must not have raised a question to the user either.
  EXPECT_TRUE(rec.questions.empty());
  // The page itself takes the turn and scrolls.
  scroll->scroll_to_distance_from_top(0);
  // The page was just put at its top, where only a turn toward the end can move it, hence the
  // negative notches.
  EXPECT_TRUE(turn(&host, scroll->rect_in_host().center(), -2));
  EXPECT_GT(scroll->distance_from_top(), 0);
  // The page's scroll position outlives the page: the next page starts at the top again.
  scroll->scroll_to_distance_from_top(0);
  // page_ still owns the page, so it is taken out of the host before the host goes out of scope.
  host.take_root();
}

TEST_F(SettingsPage, GroupSizeRule) {
  auto target = [](TargetKind kind, std::uint64_t size) {
    TargetDir t;
    t.path = "/p/" + std::to_string(size);
    t.kind = kind;
    t.size = size;
    return t;
  };
  // Rust: 3 GiB settled; node_modules: 0 bytes not yet settled; build output: 1 GiB of which
  // half is unsettled; caches: no targets; toolchains: not scanned.
  app::with_state([&](app::AppState& s) {
    s.config.scan_groups = {"rust", "node_modules", "build_output", "caches"};
    s.targets = {target(TargetKind::Target, 2ull << 30), target(TargetKind::TmpTarget, 1ull << 30),
                 target(TargetKind::NodeModules, 0), target(TargetKind::Build, 512ull << 20),
                 target(TargetKind::Build, 512ull << 20), target(TargetKind::Toolchain, 5ull << 30)};
    // Positions in targets: both Rust entries, the first of the two build outputs and the
    // toolchain are settled, while node_modules (2) and the second build output (4) are not.
    s.settled = {0, 1, 3, 5};
  });
  // A running scan may still find more, so even the settled 2 + 1 GiB of Rust turns from "3.0 GB"
  // into "≥ 3.0 GB", and the empty caches from "0B" into "…". Toolchains stay "—" in both columns
  // although a settled 5 GiB target exists, because the group is not in scan_groups.
  struct Case {
    ArtifactGroup group;
    std::string idle, busy;
  } cases[] = {
      {ArtifactGroup::Rust, "3.0 GB", "≥ 3.0 GB"},
      {ArtifactGroup::NodeModules, "…", "…"},
      {ArtifactGroup::BuildOutput, "≥ 1.0 GB", "≥ 1.0 GB"},
      {ArtifactGroup::Caches, "0B", "…"},
      {ArtifactGroup::Toolchains, "—", "—"},
      {ArtifactGroup::Simulators, "—", "—"},
  };
  for (const Case& c : cases) {
    auto [idle, busy] = state([&](app::AppState& s) {
      return std::pair{settings_view::group_value(s, c.group, false), settings_view::group_value(s, c.group, true)};
    });
    EXPECT_EQ(idle, c.idle) << key(c.group);
    EXPECT_EQ(busy, c.busy) << key(c.group);
  }
  // The page reads the running scan.
  app::SCANNING.store(true);
  // The flag matters only while the page is being built, since the texts are fixed then. It is
  // cleared before the checks so that a failing one cannot leave it set.
  platform::View* page = build();
  app::SCANNING.store(false);
  EXPECT_NE(label(row_of(page, "Rust targets"), "≥ 3.0 GB"), nullptr);
  EXPECT_NE(label(row_of(page, "Rust toolchains"), "—"), nullptr);
}

TEST_F(SettingsPage, UpdateRowsOnlyWithAnUpdater) {
  platform::View* page = build();
  EXPECT_NE(row_of(page, "Launch at login"), nullptr);
  EXPECT_EQ(row_of(page, "Launch at login")->frame().height, 38);
  EXPECT_EQ(label(page, "Automatic updates"), nullptr);
  EXPECT_EQ(label(page, "Check for updates…"), nullptr);

  // Whether there is an updater is asked when the page is built, so the rows appear only after
  // another build().
  rec.updater = true;
  page = build();
  EXPECT_NE(row_of(page, "Automatic updates"), nullptr);
  EXPECT_NE(row_of(page, "Check for updates…"), nullptr);
  EXPECT_NE(button(page, cmd(Command::SettingsToggleAutoUpdate), 0), nullptr);
  EXPECT_NE(button(page, cmd(Command::SettingsCheckForUpdates), 0), nullptr);
}

TEST_F(SettingsPage, EveryControlSendsItsCommandAndTag) {
  fs::path a = root.path() / "a";
  fs::path b = root.path() / "b";
  config([&](Config& c) {
    // Two entries in each list, so that the tags show they count by position and do not just
    // repeat the base.
    c.scan_dirs = {a, b};
    c.exclude_dirs = {"~/src/archive", "vendor"};
  });
  platform::View* page = build();
  std::vector<std::pair<std::string, int>> expected = {
      {cmd(Command::SettingsInterval), 0},
      {cmd(Command::SettingsDepth), 0},
      {cmd(Command::SettingsToggleMenuBarSize), 0},
      {cmd(Command::SettingsToggleMenuBarColor), 0},
  };
  // The simulator group has a row only where the system has simulator devices.
  for (int g = 0; g < (platform::HAS_SIMULATORS ? 6 : 5); ++g)
    expected.emplace_back(cmd(Command::SettingsToggleGroup), 2200 + g);
  expected.emplace_back(cmd(Command::SettingsRemoveRoot), 2300);
  expected.emplace_back(cmd(Command::SettingsRemoveRoot), 2301);
  expected.emplace_back(cmd(Command::SettingsAddRoot), 0);
  // Exclusions share the remove command with the roots; the tag range alone tells them apart,
  // 1'000'000 upward against 2300 upward. The two add buttons likewise differ by tag, 0 for a root
  // and 1 for an exclusion.
  expected.emplace_back(cmd(Command::SettingsRemoveRoot), 1'000'000);
  expected.emplace_back(cmd(Command::SettingsRemoveRoot), 1'000'001);
  expected.emplace_back(cmd(Command::SettingsAddRoot), 1);
  expected.emplace_back(cmd(Command::SettingsToggleLoginItem), 0);
  expected.emplace_back(cmd(Command::SettingsBack), 0);
  expected.emplace_back(cmd(Command::Quit), 0);
  std::vector<std::pair<std::string, int>> got = commands(page);
  // Sorted on both sides because the order of creation does not matter here. The whole lists are
  // compared, so a control too many fails as well as one missing.
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  // Each exclusion is shown as written.
  EXPECT_NE(label(page, "~/src/archive"), nullptr);
  EXPECT_NE(label(page, "vendor"), nullptr);

  // With the depth list open, its four choices carry their levels.
  send(Command::SettingsDepth, 0);
  // The list appears only in a page built after it was opened. A choice's tag is 2500 plus its
  // depth, so 6 levels gives 2506.
  page = build();
  for (int d : {4, 6, 8, 10}) EXPECT_NE(button(page, cmd(Command::SettingsDepth), 2500 + d), nullptr) << d;

  // A click reaches the handler.
  button(page, cmd(Command::SettingsToggleMenuBarSize), 0)->click();
  EXPECT_FALSE(state([](app::AppState& s) { return s.config.menu_bar_size; }));
}

TEST_F(SettingsPage, SwitchesShowTheirSetting) {
  struct Case {
    bool size, colour, login;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    config([&](Config& cfg) {
      cfg.menu_bar_size = c.size;
      cfg.menu_bar_color = c.colour;
    });
    // The login setting comes from the fixture's recorder and not from the config, so it is set
    // apart from the other two.
    rec.login_enabled = c.login;
    platform::View* page = build();
    // Reads a switch by where its knob stands: the 18-point-wide box counts as on at x = 380 − 54
    // + 18 = 344 and as off anywhere else. A row without such a box is reported as a failure.
    auto knob_on = [&](const std::string& title) {
      settings_row::SettingsRow* row = row_of(page, title);
      double s = 380 - 54;
      for (platform::FillBox* f : all<platform::FillBox>(row))
        if (f->frame().width == 18) return f->frame().x == s + 18;
      ADD_FAILURE() << "no knob in " << title;
      return false;
    };
    EXPECT_EQ(knob_on("Show size in panel"), c.size);
    EXPECT_EQ(knob_on("Colour in panel"), c.colour);
    EXPECT_EQ(knob_on("Launch at login"), c.login);
  }
}

TEST_F(SettingsPage, RootsShowTheirTargetCountsEvenWhenMissingOrAFile) {
  fs::path code = root.path() / "code";
  fs::path file = root.path() / "notes.txt";
  druvo::testing::write_bytes(file, 3);
  fs::path gone = root.path() / "gone";
  config([&](Config& c) { c.scan_dirs = {code, file, gone}; });
  app::with_state([&](app::AppState& s) {
    // Counting goes by the paths in the state: two lie under code, none under the plain file, and
    // one under gone although that folder is not on disk. The path in codex would be counted
    // wrongly by a bare text prefix.
    s.targets = {TargetDir{code / "a/target"}, TargetDir{code / "b/node_modules"}, TargetDir{root.path() / "codex/t"},
                 TargetDir{gone / "x/target"}};
  });
  platform::View* page = build();
  EXPECT_NE(label(page, "2 targets"), nullptr) << "a sibling whose name starts alike is not under the root";
  EXPECT_NE(label(page, "0 targets"), nullptr);
  EXPECT_NE(label(page, "1 target"), nullptr);
  for (int r = 0; r < 3; ++r) EXPECT_NE(button(page, cmd(Command::SettingsRemoveRoot), 2300 + r), nullptr);
  EXPECT_EQ(settings_roots::count_text(1), "1 target");
  EXPECT_EQ(settings_roots::count_text(0), "0 targets");
}

TEST_F(SettingsPage, TwoHundredRootsAllFitInTheScrolledBody) {
  config([&](Config& c) {
    c.scan_dirs.clear();
    // At 38 points a row, 200 roots need 7600, far beyond the 1400 the body starts with. The body
    // then has to grow and shift its rows, while the page itself keeps its capped height of 540.
    for (int i = 0; i < 200; ++i) c.scan_dirs.push_back(root.path() / ("p" + std::to_string(i)));
  });
  platform::View* page = build();
  EXPECT_EQ(page->frame().height, 540);
  platform::ScrollView* scroll = all<platform::ScrollView>(page)[0];
  EXPECT_GT(scroll->document_height(), 200 * 38);
  // Every control lies inside the body, and the body inside the document.
  platform::View* document = scroll->document();
  QRectF inside = document->rect_in_host();
  for (Button* b : all<Button>(document)) {
    EXPECT_TRUE(inside.contains(b->rect_in_host())) << b->command() << " " << b->tag();
  }
  // 2300 + 199 is the last root; the login switch shows that controls outside the roots section
  // are still there too.
  EXPECT_NE(button(document, cmd(Command::SettingsRemoveRoot), 2499), nullptr);
  EXPECT_NE(button(document, cmd(Command::SettingsToggleLoginItem), 0), nullptr);
}

TEST_F(SettingsPage, DepthOutsideTheChoicesShowsItsValueWithNoneTicked) {
  config([&](Config& c) { c.max_depth = 7; });
  send(Command::SettingsDepth, 0);
  platform::View* page = build();
  EXPECT_NE(label(row_of(page, "Scan depth"), "7 levels"), nullptr);
  // A depth of 7 lies between two choices and must not be rounded to either.
  for (const settings_row::ChoiceSpec& c : settings_view::depth_choices(7)) EXPECT_FALSE(c.selected) << c.text;
  // Position 1 in the list is the choice for 6 levels.
  EXPECT_TRUE(settings_view::depth_choices(6)[1].selected);
}

TEST_F(SettingsPage, RowsHighlightWhileThePointerIsOverThem) {
  platform::View* page = build();
  platform::Host host;
  host.resize(int(page->frame().width), int(page->frame().height));
  host.set_root(page);
  host.show();
  settings_row::SettingsRow* row = row_of(page, "Scan depth");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->highlighted());
  // Scrolled into view first: the pointer only meets what the page shows.
  platform::ScrollView* scroll = all<platform::ScrollView>(page).at(0);
  scroll->scroll_to_distance_from_top(row->rect_in_host().top() - scroll->document()->rect_in_host().top());
  // Five points inside the corner, so the pointer is clearly over the row and not on its edge.
  host.move_pointer(row->rect_in_host().topLeft() + QPointF(5, 5));
  EXPECT_TRUE(row->highlighted());
  // When the pointer leaves the surface no further move arrives to clear the row, so the leave
  // event has to do it.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&host, &leave);
  EXPECT_FALSE(row->highlighted());
  // Put back to the top because the scroll position would carry over to the next page.
  scroll->scroll_to_distance_from_top(0);
  host.take_root();
}

TEST_F(SettingsPage, BrandHeaderAndFooter) {
  platform::View* page = build();
  EXPECT_NE(label(page, "Druvo"), nullptr);
  EXPECT_NE(label(page, "v" + version_text::bundle_version()), nullptr);
  EXPECT_NE(label(page, settings_chrome::BRAND_MARK), nullptr);
  EXPECT_NE(label(page, settings_chrome::quit_key_hint()), nullptr);
  Button* back = button(page, cmd(Command::SettingsBack), 0);
  ASSERT_NE(back, nullptr);
  // This leaves room for the arrow drawn before it at 16.
  EXPECT_EQ(back->frame().x, 31);
  back->click();
  EXPECT_EQ(state([](app::AppState& s) { return s.page; }), Page::Scan);
}

// Pictures of the popover page for people to look at.
TEST_F(SettingsPage, PicturesInBothPalettes) {
  config([&](Config& c) {
    c.scan_dirs = {root.path() / "code", root.path() / "work"};
    c.scan_groups = {"rust", "node_modules", "build_output", "caches", "toolchains"};
    c.auto_clean_hours = 24;
  });
  app::with_state([&](app::AppState& s) {
    TargetDir t{root.path() / "code/app/target", {}, 3ull << 30, TargetKind::Target};
    TargetDir n{root.path() / "work/site/node_modules", {}, 700ull << 20, TargetKind::NodeModules};
    s.targets = {t, n};
    // Both targets count as settled, so the pictures show plain sizes without "≥".
    s.settled = {0, 1};
  });
  rec.login_enabled = true;
  for (bool dark : {false, true}) {
    // Set before build(), which copies the theme into the page it makes.
    theme_ = dark ? Theme::dark_theme() : Theme::light();
    platform::View* page = build();
    // The application's style shows scroll bars only while scrolling; at rest there is none.
    for (platform::ScrollView* sv : all<platform::ScrollView>(page)) sv->allow_scroll_bar(false);
    // Drawn at two pixels a point, so the pixel column 20 checked below lies 10 points in from the
    // left edge.
    QImage image = platform::render_view(page, 2);
    fs::path out = druvo::testing::output_dir() / (dark ? "settings_dark.png" : "settings_light.png");
    ASSERT_TRUE(image.save(QString::fromStdString(out.string())));
    // The page background is the palette's surface colour.
    QColor corner = image.pixelColor(20, image.height() / 2);
    // Palette colours run from 0 to 1 and pixels from 0 to 255, hence the scaling and rounding.
    EXPECT_EQ(corner.red(), int(std::lround(theme_.surface.r * 255))) << out;
  }
  // The window's page is tall enough for every section.
  theme_ = Theme::light();
  platform::View* wide = build(std::pair{960.0, 1000.0});
  for (platform::ScrollView* sv : all<platform::ScrollView>(wide)) sv->allow_scroll_bar(false);
  QImage image = platform::render_view(wide);
  EXPECT_TRUE(image.save(QString::fromStdString((druvo::testing::output_dir() / "settings_window.png").string())));
}

}  // namespace
}  // namespace druvo::ui

namespace druvo::ui {
namespace {

// A configuration folder that cannot be written (here a file stands where the folder should
// be, which even root cannot write into): the change holds for this run and the page shows it.
TEST_F(SettingsPage, AChangeThatCannotBeSavedStillShowsOnThePage) {
  druvo::testing::TempDir home("unwritable-home");
  // HOME points at the temporary folder for this test only. It is declared after the folder, so
  // the variable is restored before the folder is removed.
  druvo::testing::ScopedEnv env("HOME", home.path().string());
  druvo::testing::write_file(home / ".config/druvo", "not a folder");
  platform::View* page = build();
  button(page, cmd(Command::SettingsToggleGroup), 2200)->click();
  // This button comes from the page built before the first click; the click changes the state and
  // leaves these views in place.
  button(page, cmd(Command::SettingsToggleMenuBarColor), 0)->click();
  EXPECT_TRUE(state([](app::AppState& s) { return s.config.scans(ArtifactGroup::Rust); }));
  EXPECT_FALSE(state([](app::AppState& s) { return s.config.menu_bar_color; }));
  // The failed save must not have replaced the file with a folder.
  EXPECT_FALSE(fs::is_directory(home / ".config/druvo"));
  // Waits until no scan is running, so that none goes on after the temporary home is gone and the
  // page built next shows the idle state.
  ASSERT_TRUE(queue.run_until([] { return !app::SCANNING.load(); }));
  page = build();
  EXPECT_EQ(label(row_of(page, "Rust targets"), "—"), nullptr) << "now scanned: a size, no longer \"—\"";
}

}  // namespace
}  // namespace druvo::ui
