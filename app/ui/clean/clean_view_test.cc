#include "app/ui/clean/clean_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <filesystem>

#include "app/logic/app_fixture.h"
#include "app/logic/flags.h"
#include "app/logic/names.h"
#include "app/platform/appearance.h"
#include "app/platform/controls.h"
#include "app/platform/host.h"
#include "app/ui/kit/layout.h"
#include "app/ui/scan/live.h"
#include "tests/support/size_trees.h"
#include "tests/support/temp_dir.h"

namespace druvo::ui::clean_view {
namespace {

using app::AppState;
using app::CleanItem;
using app::CleanProgress;
using app::ItemState;

class CleanViewTest : public app::testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    platform::set_reduce_motion_override(false);
    std::vector<TargetDir> targets;
    for (int i = 0; i < 3; ++i) targets.push_back(make_target("p" + std::to_string(i) + "/node_modules", 4096 * (3 - i), TargetKind::NodeModules));
    set_targets(targets);
    progress.total = 3;
    for (std::size_t i = 0; i < 3; ++i) progress.items.push_back(CleanItem{"p" + std::to_string(i), i, targets[i].size, 0, ItemState::Waiting});
    show(progress);
  }
  void TearDown() override {
    live::drop();
    delete page;
    platform::set_reduce_motion_override(std::nullopt);
    AppFixture::TearDown();
    // Bands replaced during the test are deleted at the next turn of the event loop.
    QCoreApplication::processEvents();
  }

  void show(const CleanProgress& p) {
    app::with_state([&](AppState& s) {
      s.page = app::Page::Clean;
      s.clean = p;
    });
  }

  void build(std::optional<layout::Size> window = std::nullopt) {
    delete page;
    layout::WindowScope scope(window);
    layout::WidthScope width(window ? window->width : 380);
    page = app::with_state_ret<platform::View*>(nullptr, [&](AppState& s) {
      return clean_view::build(s, Theme::light(), *app::handler());
    });
    page->show();
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (auto* l : platform::find_items<platform::Label>(page)) {
      if (l->visible_to(page)) out.push_back(l->text().toStdString());
    }
    for (auto* b : platform::find_items<platform::Button>(page)) {
      if (b->visible_to(page) && b->title()) out.push_back(b->title()->text);
    }
    return out;
  }
  bool shows(const std::string& text) const {
    auto t = texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }

  CleanProgress progress;
  platform::View* page = nullptr;
};

TEST_F(CleanViewTest, PopoverPageFollowsTheRunThroughLivePatches) {
  build();
  EXPECT_EQ(page->frame().height, 480);
  EXPECT_TRUE(shows("Stop after this target"));
  EXPECT_TRUE(shows("REMOVING"));
  EXPECT_TRUE(shows("…"));
  EXPECT_TRUE(shows("0 of 3"));
  EXPECT_TRUE(shows("Freeing…"));  // nothing given back yet
  ASSERT_NE(live::clean(), nullptr);

  // Two targets being removed: the path names the newest, the button counts both.
  progress.items[0].state = ItemState::Removing;
  progress.items[1].state = ItemState::Removing;
  progress.current = "p1";
  show(progress);
  EXPECT_TRUE(live::progress_changed());
  EXPECT_TRUE(shows("Stop after these 2 targets"));
  EXPECT_TRUE(shows(app::names::display_path(root / "p1/node_modules") + "  +1 more"));

  // Stopped after the first: the strip tells how many stay, the footer offers the result.
  app::STOP_AFTER.store(true);
  progress.items[0] = {"p0", 0, progress.items[0].size, progress.items[0].size, ItemState::Removed};
  progress.items[1].state = ItemState::Removed;
  progress.items[1].freed = progress.items[1].size;
  progress.items[2].state = ItemState::LeftInPlace;
  progress.freed = progress.items[0].size + progress.items[1].size;
  progress.removed = 2;
  show(progress);
  EXPECT_TRUE(live::progress_changed());
  EXPECT_TRUE(shows("Stopped — 1 left in place"));
  EXPECT_TRUE(shows("Show the result"));
  EXPECT_TRUE(shows("LAST TARGET"));
  EXPECT_TRUE(shows("20.0 KB freed"));
  EXPECT_TRUE(shows("2 of 3"));
  // The two removed tiles wait to lift, so the result is held for them.
  EXPECT_GT(live::lifts_left(), 0);
}

// The header's free space is the disk's, read again as the clean frees it: space given back
// during the clean shows beside "… freed so far".
TEST_F(CleanViewTest, TheFreeFigureFollowsTheDiskDuringTheClean) {
  // A volume of the test's own, so that no other test's files move its free figure: the scan
  // root is a fresh 3 GiB tmpfs holding a gigabyte that is freed while the page is up.
  druvo::testing::TempDir mount_dir{"volume"};
  druvo::testing::ScratchTmpfs volume(mount_dir.path(), "3g");
  if (!volume.mounted()) GTEST_SKIP() << "needs root to mount a volume of its own";
  app::with_state([&](AppState& s) { s.config.scan_dirs = {mount_dir.path()}; });
  std::filesystem::path ballast = mount_dir / "ballast";
  int fd = ::open(ballast.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::posix_fallocate(fd, 0, off_t(1) << 30), 0) << "a gigabyte on a 3 GiB tmpfs";
  ::close(fd);
  build();
  auto free_figure = [this]() -> double {
    for (const std::string& t : texts())
      if (t.ends_with(" GB free") || t.ends_with(" TB free"))
        return std::stod(t) * (t.ends_with(" TB free") ? 1024 : 1);
    return -1;
  };
  double before = free_figure();
  ASSERT_GT(before, 0);
  std::filesystem::remove(ballast);
  ::sync();
  progress.items[0].state = ItemState::Removing;
  show(progress);
  EXPECT_TRUE(live::progress_changed());
  EXPECT_GE(free_figure(), before + 0.5);
}

TEST_F(CleanViewTest, StopTitleFollowsTheStopFlag) {
  progress.items[0].state = ItemState::Removing;
  show(progress);
  app::STOP_AFTER.store(true);
  build();
  EXPECT_TRUE(shows("Stopping after this target"));
}

TEST_F(CleanViewTest, WindowPageHasTheListAndThePlateOnTheRight) {
  build(layout::Size{960, 640});
  EXPECT_EQ(page->frame().width, 960);
  ASSERT_NE(live::clean(), nullptr);
  ASSERT_EQ(live::clean()->lines.size(), 3u);
  auto* plate = dynamic_cast<plate::PlateView*>(live::clean()->plate);
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(plate->frame(), (platform::Rect{403, 48, 535, 544}));
  EXPECT_TRUE(shows("node_modules"));  // the key
  // A line is repainted when its item's state changes.
  progress.items[2].state = ItemState::Failed;
  show(progress);
  EXPECT_TRUE(live::progress_changed());
  EXPECT_EQ(live::clean()->lines[2].painted, ItemState::Failed);
  EXPECT_TRUE(shows("✕"));
}

TEST_F(CleanViewTest, PatchNeedsTheCleanPage) {
  build();
  app::with_state([](AppState& s) { s.page = app::Page::Scan; });
  EXPECT_FALSE(live::progress_changed());
}

}  // namespace
}  // namespace druvo::ui::clean_view

namespace druvo::ui::clean_view {
namespace {

TEST_F(CleanViewTest, PopoverPlateAndLinesStayInsideTheirBands) {
  build();
  QImage image = platform::render_view(page);
  ASSERT_EQ(image.width(), 380);
  ASSERT_EQ(image.height(), 480);
  // Steel inside the plate's frame (16, 154, 348, 190), the plain page just left of it.
  QColor surface = platform::to_qcolor(Theme::light().surface);
  EXPECT_EQ(image.pixelColor(8, 480 - 250), surface);
  EXPECT_NE(image.pixelColor(20, 480 - 250), surface);
  // The band between the path lines and the plate holds only the legend's text.
  EXPECT_EQ(image.pixelColor(370, 480 - 126), surface);
}

}  // namespace
}  // namespace druvo::ui::clean_view
