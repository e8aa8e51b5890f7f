// The scan page's live patches against the real view tree in the popover and the window.
#include <QAccessible>
#include <QScrollBar>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "app/logic/actions.h"
#include "app/logic/commands.h"
#include "app/platform/appearance.h"
#include "app/platform/controls.h"
#include "app/platform/host.h"
#include "app/platform/reveal.h"
#include "app/ui/kit/checkbox.h"
#include "app/ui/kit/hover_row.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/motion.h"
#include "app/ui/scan/scan_view.h"
#include "app/ui/shell/view_fixture.h"
#include "tests/support/temp_dir.h"

namespace druvo::ui::testing {
namespace {

using app::Command;

// Shows the real popover or window through ViewFixture, changes the state by clicks or directly,
// and compares the view tree with live::scan(). Whether surface::content_view() stays the same
// pointer tells a patch from a rebuild; after a rebuild, anything fetched from the old tree or its
// record has to be fetched again.
class ScanLive : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    // Reduced motion is forced whatever the desktop's setting, so that results do not vary with
    // it.
    platform::set_reduce_motion_override(true);
    // No reclaim analysis thread: these tests look at the views only.
    app::RECLAIM_STARTED.store(true);
  }
  void TearDown() override {
    platform::set_reduce_motion_override(std::nullopt);
    ViewFixture::TearDown();
  }

  // `n` old Rust targets of decreasing size.
  void old_targets(int n, bool settled = true) {
    // With n = 3 the sizes are 3 000 000, 2 000 000 and 1 000 000, so target order is also size
    // order.
    std::vector<TargetDir> t;
    for (int i = 0; i < n; ++i)
      t.push_back(target(root.path().string() + "/p" + std::to_string(i) + "/target", 1'000'000u * (n - i), 30));
    set_targets(std::move(t), settled);
  }

  // Buttons hidden in the page are left out, so an empty result means nothing the user could
  // click. Row check boxes are tagged 1000 plus the target's index, the clean button 2000.
  static std::vector<platform::Button*> buttons_tagged(int tag) {
    std::vector<platform::Button*> found;
    platform::View* content = surface::content_view();
    if (content == nullptr) return found;
    for (auto* b : platform::find_items<platform::Button>(content))
      if (b->tag() == tag && b->visible_to(content)) found.push_back(b);
    return found;
  }
};

TEST_F(ScanLive, FirstTickRebuildsASecondPatchesInPlace) {
  old_targets(3);
  show_popover();
  platform::View* before = surface::content_view();
  ASSERT_NE(live::scan(), nullptr);
  EXPECT_EQ(live::scan()->footer.height(), 45);

  buttons_tagged(1000)[0]->click();  // the first row's check box
  // A short popover list gives up no height, so the taller footer makes the popover itself taller,
  // and a patch does not do that.
  platform::View* after_first = surface::content_view();
  EXPECT_NE(after_first, before) << "the footer grew: the page must be rebuilt";
  EXPECT_EQ(live::scan()->footer.height(), 96);
  EXPECT_EQ(buttons_tagged(2000).size(), 1u) << "the clean button appears";

  buttons_tagged(1001)[0]->click();
  EXPECT_EQ(surface::content_view(), after_first) << "same footer height: patched in place";
  EXPECT_EQ(state([](app::AppState& s) { return s.selected; }), (app::IndexSet{0, 1}));
  // Taken after the first tick, since that rebuild replaced the record; the patch that followed
  // left it in place.
  auto& rows = live::scan()->rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].box->state(), CheckBox::On);
  EXPECT_EQ(rows[1].box->state(), CheckBox::On);
  EXPECT_EQ(rows[2].box->state(), CheckBox::Off);
  EXPECT_EQ(live::scan()->groups[0].box->state(), CheckBox::Mixed);

  // Unticking both shrinks the footer again: a rebuild.
  buttons_tagged(1000)[0]->click();
  // Row 1 is still ticked, so the footer keeps its clean button and its height.
  EXPECT_EQ(surface::content_view(), after_first);
  buttons_tagged(1001)[0]->click();
  EXPECT_NE(surface::content_view(), after_first);
  EXPECT_EQ(live::scan()->footer.height(), 45);
}

// Where the page keeps its height (the window, or a popover whose list is long enough to give
// way), the first tick and the last untick redraw the footer and move the list's bottom edge; the
// page is not built again.
TEST_F(ScanLive, FooterGrowsAndShrinksInPlaceWhereThePageKeepsItsHeight) {
  struct Case {
    const char* where;
    bool window;
    int rows;  // per group, of two groups
  };
  for (const Case& c : {Case{"window", true, 3}, Case{"popover with two long groups", false, 12}}) {
    SCOPED_TRACE(c.where);
    std::vector<TargetDir> t;
    for (int i = 0; i < c.rows; ++i) {
      std::string project = root.path().string() + "/p" + std::to_string(i);
      // Each pass adds one target per group, so even indices are Rust and odd ones node_modules;
      // tag 1000 below is the first Rust row.
      t.push_back(target(project + "/target", 1'000'000u * (2 * c.rows - i), 30));
      t.push_back(target(project + "/node_modules", 1'000'000u * (c.rows - i), 30, TargetKind::NodeModules));
    }
    set_targets(std::move(t), true);
    // A folded popover group would show three rows, too few to fill the popover; both groups are
    // opened to make the list long.
    app::with_state([](app::AppState& s) { s.expanded = {"rust", "node_modules"}; });
    if (c.window) {
      window::open();
    } else {
      show_popover();
    }
    platform::View* page = surface::content_view();
    ASSERT_NE(live::scan(), nullptr);
    platform::ScrollView* list = live::scan()->list;
    ASSERT_NE(list, nullptr);
    // Page height and viewport are noted before the tick, because the test is that the first stays
    // while the second gives way.
    double page_height = platform::frame_of(live::scan()->page).height;
    double viewport = list->visible_height();
    EXPECT_EQ(live::scan()->footer.height(), 45);
    // y counts up from the page's bottom edge; the list starts at 44 and later at 95, overlapping
    // the footer's 1-point rule.
    EXPECT_EQ(platform::frame_of(list).y, 44);

    buttons_tagged(1000)[0]->click();
    EXPECT_EQ(surface::content_view(), page) << "patched in place";
    EXPECT_EQ(live::scan()->footer.height(), 96);
    EXPECT_EQ(platform::frame_of(list).y, 95);
    // The 51 points the footer gains (95 − 44) come out of the list.
    EXPECT_EQ(list->visible_height(), viewport - 51);
    EXPECT_EQ(platform::frame_of(live::scan()->page).height, page_height);
    EXPECT_EQ(buttons_tagged(2000).size(), 1u) << "the clean button appears";
    EXPECT_EQ(live::scan()->rows[0].box->state(), CheckBox::On);

    buttons_tagged(1000)[0]->click();
    EXPECT_EQ(surface::content_view(), page);
    EXPECT_EQ(live::scan()->footer.height(), 45);
    EXPECT_EQ(list->visible_height(), viewport);
    EXPECT_TRUE(buttons_tagged(2000).empty());
    // The next case shows the popover, so the window must be gone first.
    if (c.window) window::hide();
  }
}

// Assistive technology reads each check box of the page with the name of what it ticks and its
// state, and ticks a row by pressing it, as a click would.
TEST_F(ScanLive, CheckBoxesAreReadAndPressedThroughTheAccessibilityTree) {
  old_targets(2);
  show_popover();
  // Maps each check box's accessible name to its interface. The pointers describe the current
  // tree, so the lambda is called again after a tick that rebuilds.
  auto boxes = [] {
    std::map<std::string, QAccessibleInterface*> found;
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(surface::content_view()->host());
    if (page == nullptr) return found;
    for (int i = 0; i < page->childCount(); ++i)
      if (QAccessibleInterface* c = page->child(i); c != nullptr && c->role() == QAccessible::CheckBox)
        found[c->text(QAccessible::Name).toStdString()] = c;
    return found;
  };
  auto before = boxes();
  ASSERT_EQ(before.size(), 3u) << "the group's box and one per row";
  ASSERT_TRUE(before.count("p0") && before.count("p1"));
  for (const auto& [name, box] : before) {
    EXPECT_TRUE(box->state().checkable) << name;
    EXPECT_FALSE(box->state().checked) << name;
  }
  QAccessibleActionInterface* press = before["p1"]->actionInterface();
  ASSERT_NE(press, nullptr);
  press->doAction(QAccessibleActionInterface::pressAction());
  // p1 is target 1, so pressing its box must select index 1 and nothing else.
  EXPECT_EQ(state([](app::AppState& s) { return s.selected; }), (app::IndexSet{1}));

  // Read again (the tick rebuilt the page): the row is checked, its group mixed.
  auto after = boxes();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(after["p1"]->state().checked);
  EXPECT_FALSE(after["p0"]->state().checked);
  // The group's box is found by its mixed state, since one of two ticked rows leaves just the
  // group undecided.
  int mixed = 0;
  for (const auto& [name, box] : after) mixed += box->state().checkStateMixed ? 1 : 0;
  EXPECT_EQ(mixed, 1) << "the group's box";
}

TEST_F(ScanLive, SizesPatchRowsGroupsAndHeader) {
  old_targets(2, false);
  show_popover();
  platform::View* page = surface::content_view();
  auto& rows = live::scan()->rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].size->text().toStdString(), "…");
  EXPECT_FALSE(rows[0].bar->visible_to(page));

  // The state is changed first, since scan_changed computes the new figures from it; its argument
  // names the sizes that fade in.
  app::with_state([](app::AppState& s) { s.settled.insert(0); });
  EXPECT_TRUE(live::scan_changed({0}));
  EXPECT_EQ(surface::content_view(), page);
  EXPECT_EQ(rows[0].size->text().toStdString(), header::scan_size(2'000'000));
  EXPECT_TRUE(rows[0].bar->visible_to(page));
  EXPECT_EQ(rows[1].size->text().toStdString(), "…");
  // The sum already takes in the 1 000 000 bytes of row 1, and "≥" marks it as a lower bound until
  // that row is settled too.
  EXPECT_EQ(live::scan()->groups[0].size->text().toStdString(), "≥ " + header::scan_size(3'000'000));

  // An index beyond the list: the rows that are there are patched.
  app::with_state([](app::AppState& s) { s.settled = {0, 1, 7}; });
  EXPECT_TRUE(live::scan_changed({1, 7}));
  EXPECT_EQ(surface::content_view(), page);
  EXPECT_EQ(rows[1].size->text().toStdString(), header::scan_size(1'000'000));
  EXPECT_EQ(live::scan()->groups[0].size->text().toStdString(), header::scan_size(3'000'000));

  // A row whose target vanished since the tree was built: the rows move, so the page must be
  // built again rather than patched.
  app::with_state([](app::AppState& s) {
    // Row 1 is gone but the record still has two rows, so its membership no longer matches.
    s.targets.pop_back();
    s.settled = {0, 7};
  });
  EXPECT_FALSE(live::scan_changed({7}));
}

TEST_F(ScanLive, SizesWhileClosedChangeNothingVisible) {
  old_targets(2, false);
  surface::refresh();  // built into the popover, never shown
  ASSERT_FALSE(surface::is_open());
  app::with_state([](app::AppState& s) { s.settled = {0, 1}; });
  view.changed(app::Change::Sizes, {0, 1});
  EXPECT_FALSE(surface::is_open());
  // With no tree at all, nothing is patched and nothing fails.
  live::drop();
  EXPECT_FALSE(live::scan_changed({0}));
  view.changed(app::Change::Selection);
  view.changed(app::Change::Totals);
  EXPECT_FALSE(surface::is_open());
}

TEST_F(ScanLive, ScrollKeptAcrossARebuildResetOnPageChange) {
  old_targets(30);
  app::with_state([](app::AppState& s) { s.expanded.insert("rust"); });
  std::vector<TargetDir> more;
  // Two opened long groups overflow the popover: each stops at seven rows, giving 41 + 238 + 41 +
  // 238 + 4 = 562 against a viewport of at most 511, so there are at least 51 points to scroll and
  // 40 fits.
  for (int i = 0; i < 12; ++i)
    more.push_back(target(root.path().string() + "/w" + std::to_string(i) + "/node_modules", 5000, 20,
                          TargetKind::NodeModules));
  app::with_state([&](app::AppState& s) {
    for (auto& t : more) {
      // The size before the push is the index the new target will get, so it is settled from the
      // start; swapped, the two lines would mark the next index.
      s.settled.insert(s.targets.size());
      s.targets.push_back(t);
    }
    s.expanded.insert("node_modules");
  });
  show_popover();
  platform::ScrollView* scroll = scrolling::main_scroll();
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->max_distance_from_top(), 40);
  scroll->scroll_to_distance_from_top(40);

  surface::refresh();
  // A different scroll view shows that the tree was rebuilt, and so that the offset was carried
  // over and not merely left alone.
  ASSERT_NE(scrolling::main_scroll(), scroll);
  EXPECT_EQ(scrolling::main_scroll()->distance_from_top(), 40);

  send(Command::OpenSettings);
  send(Command::SettingsBack);
  EXPECT_EQ(scrolling::main_scroll()->distance_from_top(), 0);
}

TEST_F(ScanLive, GroupListsAreCappedAndKeepTheirOffset) {
  old_targets(12);
  app::with_state([](app::AppState& s) { s.expanded.insert("rust"); });
  show_popover();
  std::vector<platform::ScrollView*> lists;
  for (auto* s : platform::find_items<platform::ScrollView>(surface::content_view()))
    if (s->name() == "DRUVOGroupScroll") lists.push_back(s);
  ASSERT_EQ(lists.size(), 1);
  auto* list = lists[0];
  // Seven rows of 34 show, 238 points, while the document holds all twelve, 408.
  EXPECT_EQ(platform::frame_of(list).height, 7 * 34);
  EXPECT_EQ(list->document_height(), 12 * 34);
  list->scroll_to_distance_from_top(60);
  // The offset is stored under the group's key and not in the view, which is why the rebuilt list
  // can take it up again.
  EXPECT_EQ(group_scroll::offset("rust"), 60);
  surface::refresh();
  list = platform::find_item<platform::ScrollView>(surface::content_view(), "DRUVOGroupScroll");
  EXPECT_EQ(list->distance_from_top(), 60);
}

TEST_F(ScanLive, LongGroupListBuildsRowsAsTheyScrollIntoView) {
  old_targets(30);
  app::with_state([](app::AppState& s) {
    s.expanded.insert("rust");
    s.selected = {0};  // the footer already holds the clean button: ticks patch in place
  });
  show_popover();
  // Indices of the rows that have items; the record lists all 30 from the start, with null views
  // for the others.
  auto built = [] {
    std::vector<std::size_t> out;
    for (const live::Row& row : live::scan()->rows)
      if (row.view != nullptr) out.push_back(row.index);
    return out;
  };
  ASSERT_EQ(live::scan()->rows.size(), 30u);
  EXPECT_EQ(built(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8})) << "seven in view, two below";

  // A patch while rows 20 and up are not built: they show the new figures once scrolled to.
  app::with_state([](app::AppState& s) {
    // Rows 25 and 26 have no items yet, so the patch has nothing to draw for them and must leave
    // the new size and tick to the later build.
    s.targets[25].size = 77'000'000;
    s.selected = {0, 25, 26};
  });
  ASSERT_TRUE(live::scan_changed({25}));
  auto* list = platform::find_item<platform::ScrollView>(surface::content_view(), "DRUVOGroupScroll");
  ASSERT_NE(list, nullptr);
  // 748 is within the range (1020 − 238 = 782), so rows 22 to 28 come into view and 25 is well
  // inside.
  list->scroll_to_distance_from_top(22 * 34);
  const auto& rows = live::scan()->rows;
  std::size_t at = 0;
  while (at < rows.size() && rows[at].index != 25) ++at;
  ASSERT_LT(at, rows.size());
  ASSERT_NE(rows[at].view, nullptr) << "scrolled into view";
  EXPECT_EQ(rows[at].size->text().toStdString(), header::scan_size(77'000'000));
  EXPECT_EQ(rows[at].box->state(), CheckBox::On);
  // y is measured from the document's bottom: for the row at position 25 that is 1020 − 34 × 26 =
  // 136.
  EXPECT_EQ(platform::frame_of(rows[at].view).y, list->document_height() - 34.0 * double(at + 1));
  EXPECT_EQ(buttons_tagged(1000 + 25).size(), 1u);
  EXPECT_TRUE(buttons_tagged(1000 + 12).empty()) << "never scrolled to";
}

TEST_F(ScanLive, HeaderRowFoldsInThePopoverNotInTheWindow) {
  old_targets(5);
  show_popover();
  EXPECT_EQ(live::scan()->rows.size(), 3u);
  auto* header = dynamic_cast<HoverRow*>(live::scan()->groups[0].view);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->tag(), app::tags::GROUP_HEADER);
  // The header's tag goes through the same action as a row's; it opens the group and brings in the
  // last two rows.
  app::actions::row_clicked(header->tag());
  EXPECT_EQ(live::scan()->rows.size(), 5u);

  window::open();
  ASSERT_TRUE(window::visible());
  EXPECT_FALSE(surface::is_open() && popover::shown());
  EXPECT_EQ(live::scan()->rows.size(), 5u);
  // In the window the header is not a HoverRow, so there is nothing to click and the group stays
  // open.
  EXPECT_EQ(dynamic_cast<HoverRow*>(live::scan()->groups[0].view), nullptr);
  EXPECT_TRUE(buttons_tagged(2007).empty()) << "no Window button while the window is open";
  window::hide();
  EXPECT_FALSE(window::visible());
  EXPECT_EQ(buttons_tagged(2007).size(), 1u);
}

TEST_F(ScanLive, AppearanceChangeNeedsARebuild) {
  druvo::testing::set_env("DRUVO_APPEARANCE", "light");
  old_targets(2);
  show_popover();
  EXPECT_TRUE(surface::content_ready());
  druvo::testing::set_env("DRUVO_APPEARANCE", "dark");
  // Nothing has been redrawn yet; the tree drawn in the light theme no longer counts as ready once
  // the appearance differs.
  EXPECT_FALSE(surface::content_ready());
  surface::refresh();
  EXPECT_TRUE(live::scan()->theme.dark);
  EXPECT_TRUE(surface::content_ready());
  druvo::testing::unset_env("DRUVO_APPEARANCE");
}

TEST_F(ScanLive, RowClickTogglesRevealDoesNot) {
  old_targets(2);
  show_popover();
  std::vector<std::string> revealed;
  // Stands in for the file manager: notes the URI and reports success.
  platform::set_reveal_hooks({[&](const std::string& uri) {
                                revealed.push_back(uri);
                                return true;
                              },
                              {}});
  // The reveal button shows only while its row is hovered.
  EXPECT_TRUE(buttons_tagged(10000).empty());
  live::scan()->rows[0].view->paint_hover(true);
  ASSERT_EQ(buttons_tagged(10000).size(), 1u);
  buttons_tagged(10000)[0]->click();
  EXPECT_EQ(revealed.size(), 1u);
  EXPECT_TRUE(state([](app::AppState& s) { return s.selected; }).empty());
  // 1001 is 1000 plus index 1, the row's own tag; a click on the row itself ticks it.
  app::actions::row_clicked(1001);
  EXPECT_EQ(state([](app::AppState& s) { return s.selected; }), app::IndexSet{1});
  // The hook holds a reference to the local `revealed`, so it has to go before that does.
  platform::set_reveal_hooks({});
}

TEST_F(ScanLive, NothingToCleanOnlyOnceEverythingIsMeasured) {
  auto tidy_text = [] {
    for (auto* l : platform::find_items<platform::Label>(surface::content_view()))
      if (l->text() == "Nothing to clean — everything is tidy") return true;
    return false;
  };
  set_targets({});
  show_popover();
  EXPECT_TRUE(tidy_text());
  // Same empty list, but a running scan may yet find something, so the page must not call it tidy.
  app::SCANNING.store(true);
  surface::refresh();
  EXPECT_FALSE(tidy_text());
  app::SCANNING.store(false);
}

// A first run in an empty home: the configured root does not exist. The page says so and offers
// to add a folder, never "tidy", and the header shows the home folder's disk.
TEST_F(ScanLive, FirstRunWithoutARootSaysSoAndOffersToAddOne) {
  std::filesystem::create_directory(root / "home");
  // HOME is what lets the page shorten the path to ~/Develop; it is put back when `home` goes out
  // of scope.
  druvo::testing::ScopedEnv home("HOME", (root / "home").string());
  app::with_state([&](app::AppState& s) { s.config.scan_dirs = {root / "home" / "Develop"}; });
  set_targets({});
  show_popover();
  std::vector<std::string> texts;
  for (auto* l : platform::find_items<platform::Label>(surface::content_view()))
    if (l->visible_to(surface::content_view())) texts.push_back(l->text().toStdString());
  auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  EXPECT_TRUE(has("No folder to scan yet"));
  EXPECT_TRUE(has("~/Develop was not found. Add the folder that holds your projects."));
  EXPECT_FALSE(has("Nothing to clean — everything is tidy"));
  EXPECT_FALSE(has("Disk unavailable"));
  EXPECT_TRUE(
      std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.ends_with(" free"); }));
  std::vector<platform::Button*> add;
  for (auto* b : platform::find_items<platform::Button>(surface::content_view()))
    if (b->title() && b->title()->text == "Add folder…") add.push_back(b);
  ASSERT_EQ(add.size(), 1u);
  EXPECT_EQ(add[0]->command(), app::command_name(Command::SettingsAddRoot));
  // The button sits inside the visible list, not below its fold.
  EXPECT_TRUE(surface::content_view()->rect_in_host().contains(add[0]->rect_in_host()));
}

// One size style on the scan page: the header's legend and figures write "9.6 GB" as the rows do.
TEST_F(ScanLive, TheHeaderWritesSizesAsTheRowsDo) {
  old_targets(3);
  show_popover();
  int sizes = 0;
  for (auto* l : platform::find_items<platform::Label>(surface::content_view())) {
    std::string t = l->text().toStdString();
    for (std::size_t at = 1; at < t.size(); ++at) {
      // isdigit is undefined for negative values, which bytes of texts such as "…" or "·" can give
      // as plain char, hence the cast.
      bool figure = std::isdigit(static_cast<unsigned char>(t[at - 1])) != 0;
      // A unit letter straight after a digit, as in "9.6G", is the compact style; in "9.6 GB" a
      // space stands between them.
      bool compact_unit = t[at] == 'K' || t[at] == 'M' || t[at] == 'G' || t[at] == 'T';
      EXPECT_FALSE(figure && compact_unit) << t;
    }
    sizes += t.find(" GB") != std::string::npos || t.find(" MB") != std::string::npos;
  }
  EXPECT_GE(sizes, 4);  // the rows, the group, the headline and the legend
  // The legend's longer figures still fit the column.
  for (auto* l : platform::find_items<platform::Label>(surface::content_view())) {
    if (!l->visible_to(surface::content_view())) continue;
    // Moves the label from host to page coordinates, so its right edge can be held against the
    // column: 14 points of margin, with 1 point of slack.
    QRectF r = l->rect_in_host().translated(-surface::content_view()->rect_in_host().topLeft());
    EXPECT_LE(r.right(), layout::COLUMN_WIDTH - 14 + 1) << l->text().toStdString();
  }
}

// The footer's key hints are written the desktop's way and are not clipped by their labels, nor
// run into the next button.
TEST_F(ScanLive, FooterKeyHintsAreCtrlAndFit) {
  old_targets(2);
  show_popover();
  std::vector<std::string> hints;
  for (auto* l : platform::find_items<platform::Label>(surface::content_view())) {
    std::string t = l->text().toStdString();
    // Hints in the ⌘ style are collected as well, so that one would spoil the exact list compared
    // at the end.
    if (!t.starts_with("Ctrl+") && !t.starts_with("⌘")) continue;
    hints.push_back(t);
    platform::Rect f = platform::frame_of(l);
    EXPECT_LE(platform::fitted_label_width(l->text_attributes()), f.width) << t;
    EXPECT_LE(f.x + f.width, layout::COLUMN_WIDTH - 16 + 0.5) << t;
  }
  EXPECT_EQ(hints, (std::vector<std::string>{"Ctrl+R", "Ctrl+O", "Ctrl+,"}));
}

// Names that could break a row: 255 bytes, invalid UTF-8, a newline, right-to-left text.
TEST_F(ScanLive, HostileNamesStayOnOneLineInsideTheRow) {
  std::string home = root.path().string();
  set_targets({
      target(home + "/" + std::string(255, 'n') + "/target", 3000, 30),
      target(home + "/bad\xff\xfe name/target", 2000, 30),
      target(home + "/two\nlines/target", 1500, 30),
      target(home + "/\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d/target", 1000, 30),
  });
  // A folded group would show three rows and leave one of the four names unchecked.
  app::with_state([](app::AppState& s) { s.expanded.insert("rust"); });
  show_popover();
  auto& rows = live::scan()->rows;
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& r : rows) {
    EXPECT_EQ(platform::frame_of(r.view).height, 34);
    for (auto* l : platform::find_items<platform::Label>(r.view)) {
      EXPECT_FALSE(l->text().contains('\n'));
      EXPECT_LE(platform::frame_of(l).max_x(), 380);
    }
  }
}

TEST_F(ScanLive, AThousandTargetsOpenAndScrollInTheWindow) {
  std::vector<TargetDir> t;
  for (int i = 0; i < 1000; ++i)
    t.push_back(target(root.path().string() + "/p" + std::to_string(i) + "/target", 1000u + i, i % 40));
  set_targets(std::move(t));
  window::open();
  ASSERT_TRUE(window::visible());
  EXPECT_EQ(live::scan()->rows.size(), 1000u);
  platform::ScrollView* scroll = scrolling::main_scroll();
  ASSERT_NE(scroll, nullptr);
  // The Rust group scrolls in its own capped list; the page's list holds the headers.
  auto* list = platform::find_item<platform::ScrollView>(surface::content_view(), "DRUVOGroupScroll");
  ASSERT_NE(list, nullptr);
  // Far beyond the end on purpose: the offset must be clamped to the maximum. A thousand rows take
  // 34 000 points, so even less the list's own height it exceeds 30 000.
  list->scroll_to_distance_from_top(1e9);
  EXPECT_EQ(list->distance_from_top(), list->max_distance_from_top());
  EXPECT_GT(list->distance_from_top(), 30000);
}

TEST_F(ScanLive, DiscoverySweepMovesAcrossTheBarUnlessMotionIsReduced) {
  // SetUp forces reduced motion, which would leave no sweep to advance.
  platform::set_reduce_motion_override(false);
  app::DISCOVERING.store(true);
  set_targets({}, false);
  show_popover();
  double start = motion::discovery_sweep_phase();
  EXPECT_TRUE(view.advance_discovery_sweep());
  EXPECT_NE(motion::discovery_sweep_phase(), start);
  view.stop_discovery_sweep();
  EXPECT_FALSE(view.advance_discovery_sweep());

  platform::set_reduce_motion_override(true);
  surface::refresh();
  EXPECT_FALSE(view.advance_discovery_sweep()) << "with reduced motion the block is removed";
  app::DISCOVERING.store(false);
}

TEST_F(ScanLive, OpeningTheWindowStopsAnAutomaticCleanAfterItsItem) {
  old_targets(1);
  app::RUNNING.store(true);
  window::open();
  EXPECT_TRUE(app::STOP_AFTER.load());
  window::hide();
  // Cleared between the two halves, or the second check would pass on what the window had set.
  app::STOP_AFTER.store(false);
  popover::show();
  EXPECT_TRUE(app::STOP_AFTER.load());
  app::RUNNING.store(false);
  app::STOP_AFTER.store(false);
}

}  // namespace
}  // namespace druvo::ui::testing
