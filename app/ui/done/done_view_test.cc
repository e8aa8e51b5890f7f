#include "app/ui/done/done_view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/logic/app_fixture.h"
#include "app/platform/appearance.h"
#include "app/platform/controls.h"
#include "app/platform/scroll.h"
#include "app/ui/clean/plate.h"
#include "app/ui/done/medal.h"
#include "app/ui/kit/layout.h"
#include "app/ui/scan/live.h"

namespace druvo::ui::done_view {
namespace {

using app::AppState;

constexpr std::uint64_t GB = std::uint64_t(1) << 30;

class DoneViewTest : public app::testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    platform::set_reduce_motion_override(true);
  }
  void TearDown() override {
    medal::stop_sheen();
    delete page;
    platform::set_reduce_motion_override(std::nullopt);
    AppFixture::TearDown();
  }

  void build(std::optional<app::DoneSummary> summary, std::optional<app::CleanProgress> finished = std::nullopt,
             std::optional<layout::Size> window = std::nullopt) {
    app::with_state([&](AppState& s) {
      s.page = app::Page::Done;
      s.done = summary;
      s.finished = finished;
    });
    delete page;
    layout::WindowScope scope(window);
    layout::WidthScope width(window ? window->width : 380);
    page = app::with_state_ret<platform::View*>(nullptr, [&](AppState& s) {
      return done_view::build(s, Theme::dark_theme(), *app::handler());
    });
    page->show();
  }

  bool shows(const std::string& text) const {
    for (auto* l : platform::find_items<platform::Label>(page)) {
      if (l->text().toStdString() == text) return true;
    }
    for (auto* b : platform::find_items<platform::Button>(page)) {
      if (b->title() && b->title()->text == text) return true;
    }
    return false;
  }

  app::DoneSummary two_groups() {
    app::DoneSummary s;
    s.groups = {{2, 6 * GB, ArtifactGroup::Rust}, {1, 4 * GB, ArtifactGroup::NodeModules}};
    s.elapsed = Duration{125, 0};
    s.gained = 10 * GB;
    s.free_before = 50 * GB;
    s.free_after = 60 * GB;
    s.capacity = 500 * GB;
    return s;
  }

  platform::View* page = nullptr;
};

TEST_F(DoneViewTest, PopoverShowsTheGainAndOneRowPerGroup) {
  build(two_groups());
  EXPECT_EQ(page->frame().height, 394);
  EXPECT_TRUE(shows("+10.0 GB"));
  EXPECT_TRUE(shows("free space gained on the volume, in 2m 5s"));
  EXPECT_TRUE(shows("60.0 GB free"));
  EXPECT_TRUE(shows("was 50.0 GB"));
  EXPECT_TRUE(shows("Rust targets"));
  EXPECT_TRUE(shows("node_modules"));
  EXPECT_TRUE(shows("6.0 GB"));
  EXPECT_TRUE(shows("Rescan"));
  EXPECT_TRUE(shows("Done"));
  EXPECT_EQ(platform::find_items<medal::Medal>(page).size(), 1u);
  // With Reduce Motion the medal stands still.
  EXPECT_EQ(medal::sheen_timer(), nullptr);
  EXPECT_EQ(platform::find_items<medal::Medal>(page)[0]->phase(), 0.5);
}

TEST_F(DoneViewTest, LeftInPlaceStillThereAndTheSizeNote) {
  app::DoneSummary s = two_groups();
  s.gained = 9 * GB;  // 10 % less than scanned: explained
  s.left_count = 3;
  s.left_bytes = 2 * GB;
  s.failed = 1;
  app::CleanProgress finished;
  finished.items = {{"a", 0, GB, GB, app::ItemState::Removed}, {"b", 1, GB, 0, app::ItemState::LeftInPlace}};
  finished.total = 2;
  build(s, finished);
  EXPECT_EQ(page->frame().height, 5 * 34 + 254 + 86 + 10 + 62);
  EXPECT_TRUE(shows("Left in place — not selected"));
  EXPECT_TRUE(shows("Left in place — stopped"));
  EXPECT_TRUE(shows("Still there — could not be removed"));
  EXPECT_TRUE(shows("2.0 GB"));
  bool note = false;
  for (auto* l : platform::find_items<platform::Label>(page)) note |= l->text().startsWith("The removed directories measured 10.0 GB");
  EXPECT_TRUE(note);
}

// A target left in part is named with its reason on its own line, whole (wrapped, not clipped),
// and the page grows by those lines.
TEST_F(DoneViewTest, StillThereTargetsAreNamedWithTheirReasonsUnclipped) {
  app::DoneSummary s = two_groups();
  s.failed = 2;
  app::CleanProgress finished;
  std::string long_reason =
      "Operation not permitted (os error 1) at "
      "debug/incremental/druvo-1x2y3z4w5v6u/s-abcdefghij-klmnop/dep-graph.bin";
  finished.items = {{"a/target", 0, GB, GB, app::ItemState::Removed},
                    {"b/target", 1, 2 * GB, GB, app::ItemState::Partial, long_reason},
                    {"c/node_modules", 2, GB, 0, app::ItemState::Failed, "Permission denied (os error 13)"}};
  finished.total = 3;
  build(s, finished);
  std::string partial_line = "b/target — partly removed, 1.0 GB still there: " + long_reason;
  std::string failed_line = "c/node_modules — Permission denied (os error 13)";
  EXPECT_TRUE(shows(partial_line));
  EXPECT_TRUE(shows(failed_line));
  double lines = 0;
  for (auto* l : platform::find_items<platform::Label>(page)) {
    std::string t = l->text().toStdString();
    if (t == partial_line || t == failed_line) {
      lines += platform::frame_of(l).height + 4;
      // Wrapped within its frame: the text needs no more height than it was given.
      EXPECT_LE(platform::wrapped_text_height(l->text_attributes(), platform::frame_of(l).width),
                platform::frame_of(l).height)
          << t;
      EXPECT_GE(platform::frame_of(l).y, 0);
    }
    if (t == "Still there — could not be removed") {
      EXPECT_LE(platform::fitted_label_width(l->text_attributes()), platform::frame_of(l).width);
    }
  }
  EXPECT_GT(lines, 3 * 16.0);  // the long line wraps
  EXPECT_EQ(page->frame().height, 3 * 34 + 254 + lines + 10 + 62);
}

TEST_F(DoneViewTest, WithoutSummaryOrVolumeFigures) {
  build(std::nullopt);
  EXPECT_EQ(page->frame().height, 126);
  EXPECT_TRUE(shows("Nothing was removed"));
  app::DoneSummary s = two_groups();
  s.free_before = s.free_after = s.capacity = s.gained = 0;
  build(s);
  EXPECT_TRUE(shows("Free space unavailable"));
  EXPECT_FALSE(shows("0 B free"));
}

TEST_F(DoneViewTest, WindowShowsTheFinishedPlate) {
  app::CleanProgress finished;
  finished.items = {{"a", 0, GB, GB, app::ItemState::Removed}};
  finished.total = 1;
  build(two_groups(), finished, layout::Size{960, 640});
  auto plates = platform::find_items<plate::PlateView>(page);
  ASSERT_EQ(plates.size(), 1u);
  EXPECT_EQ(plates[0]->frame(), (platform::Rect{403, 48, 535, 544}));
}


// A window too short for every row (a small screen at a large scale): the rows scroll in a list
// of their own between the captions and the buttons' separator, never over Rescan and Done, and
// the list reaches its last row. A window with room keeps them on the page itself.
TEST_F(DoneViewTest, RowsThatDoNotFitTheWindowScrollAboveTheButtons) {
  app::DoneSummary s = two_groups();
  s.groups = {{1, 6 * GB, ArtifactGroup::Rust},        {1, 4 * GB, ArtifactGroup::NodeModules},
              {1, 3 * GB, ArtifactGroup::BuildOutput}, {1, 2 * GB, ArtifactGroup::Caches},
              {1, 1 * GB, ArtifactGroup::Toolchains},  {1, GB / 2, ArtifactGroup::Simulators}};
  s.left_count = 3;
  s.left_bytes = GB;
  s.gained = 2 * GB;  // far from the scanned 16.5 GB: the size note is shown too
  const double H = 420;
  build(s, std::nullopt, layout::Size{720, H});
  auto lists = platform::find_items<platform::ScrollView>(page);
  ASSERT_EQ(lists.size(), 1u);
  platform::ScrollView* list = lists[0];
  EXPECT_GE(list->frame().y, 62 + 1);                          // above the separator over the buttons
  EXPECT_LE(list->frame().y + list->frame().height, H - 254);  // under the column captions
  // Every row and the note are in the list, and the list can scroll to the last of them.
  for (const char* text : {"Rust targets", "Simulator devices", "Left in place — not selected"}) {
    bool in_list = false;
    for (auto* l : platform::find_items<platform::Label>(list->document())) in_list |= l->text().toStdString() == text;
    EXPECT_TRUE(in_list) << text;
  }
  EXPECT_GE(list->document_height(), 7 * 34 + 86);
  EXPECT_GT(list->max_distance_from_top(), 0);
  // Nothing but the buttons below the separator.
  auto inside_list = [&](const platform::View* v) {
    for (; v; v = v->parent())
      if (v == list) return true;
    return false;
  };
  for (auto* l : platform::find_items<platform::Label>(page)) {
    if (inside_list(l)) continue;
    EXPECT_GE(l->frame().y, 62) << l->text().toStdString();
  }

  build(s, std::nullopt, layout::Size{720, 900});
  EXPECT_TRUE(platform::find_items<platform::ScrollView>(page).empty());
  EXPECT_TRUE(shows("Simulator devices"));
}

}  // namespace
}  // namespace druvo::ui::done_view
