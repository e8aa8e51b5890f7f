// druvo_menu on a real X server: Xvfb with an XEmbed tray (trayer) and a window manager
// (openbox). The tray item appears with its glyph, a left click opens the popover, a right click
// opens the status menu and "Quit Druvo" ends the program. Screenshots of the screen are left in
// the build folder's test-output (menu_tray.png, menu_tray_popover.png). Skipped, with a message, where the X tools are
// missing or no X server starts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::TempDir;
using testing::XSession;

// How many rows, from the first to the last, of a region of a picture hold dark marks.
int dark_rows(const fs::path& picture, const testing::Geometry& region) {
  auto pixels = testing::grey_pixels(picture, region);
  if (!pixels) return 0;
  int first = -1, last = -1;
  for (int y = 0; y < pixels->height; ++y) {
    for (int x = 0; x < pixels->width; ++x) {
      if (pixels->at(x, y) < 100) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

class MenuTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto tool = XSession::missing_tool(true)) GTEST_SKIP() << *tool << " is not installed: no X server with a tray";
    x_.emplace(home_.path(), XSession::Options{});
    if (!x_->ready()) GTEST_SKIP() << x_->why_not();
  }

  TempDir home_{"menu-home"};
  std::optional<XSession> x_;
};

TEST_F(MenuTrayTest, ShowsItsTrayItemAndQuitsFromTheMenu) {
  // 1.5 GiB of artifacts, so that the item has a total to draw.
  bool sized = testing::add_allocated_project(home_.path(), std::uint64_t(3) << 29);
  Child menu({DRUVO_MENU_BIN}, x_->env(), home_ / "druvo_menu.log");
  ASSERT_TRUE(menu.running());

  // The tray item: a small window of the program's class, embedded at the top right.
  std::vector<std::string> icons = x_->xdotool({"search", "--sync", "--onlyvisible", "--classname", "druvo_menu"});
  ASSERT_EQ(icons.size(), 1u) << testing::read_file(home_ / "druvo_menu.log");
  testing::Geometry item = x_->geometry_of(icons[0]);
  EXPECT_GT(item.x, 600) << "the item sits in the tray at the top right";
  EXPECT_LT(item.y, 28);
  EXPECT_GE(item.w, 16);
  EXPECT_GE(item.h, 16);

  // A picture of the screen, and a check that the glyph is drawn: dark strokes on the light tray.
  fs::path shot = testing::output_dir() / "menu_tray.png";
  if (x_->screenshot(shot)) {
    auto grey = testing::grey_range(shot, item);
    ASSERT_TRUE(grey.has_value());
    EXPECT_LT(grey->darkest, 0.3) << "no glyph strokes in the tray item";
    // Once the scan has measured the project, its total is drawn under the glyph: the dark marks
    // then reach further down than the glyph alone (16 of 22 pixels).
    if (sized) {
      int tall = 0;
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (tall < 18 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (x_->screenshot(shot)) tall = dark_rows(shot, item);
      }
      EXPECT_GE(tall, 18) << "no total drawn under the glyph (marks " << tall << " rows tall)\n"
                          << testing::read_file(home_ / "druvo_menu.log");
    }
  }

  // A left click opens the popover under the item; Escape closes it again.
  x_->click(icons[0], 8, 8, 1);
  std::vector<std::string> popover = x_->wait_for_window("^Druvo Popover$");
  ASSERT_EQ(popover.size(), 1u) << "a left click must open the popover";
  testing::Geometry p = x_->geometry_of(popover[0]);
  EXPECT_GE(p.y, item.y + item.h) << "the popover hangs below the tray, never over it";
  x_->screenshot(testing::output_dir() / "menu_tray_popover.png");
  x_->key("Escape");
  ASSERT_TRUE(x_->wait_gone("^Druvo Popover$")) << "Escape must close the popover";

  // A right click opens the status menu; a click on its last item, "Quit Druvo", quits.
  x_->click(icons[0], 8, 8, 3);
  std::vector<std::string> menus = x_->wait_for_window("^Druvo Menu$");
  ASSERT_EQ(menus.size(), 1u) << "a right click must open the status menu";
  testing::Geometry m = x_->geometry_of(menus[0]);
  ASSERT_GT(m.h, 30);
  x_->click(menus[0], 20, m.h - 12, 1);
  std::optional<int> status = menu.wait_exit(20000);
  ASSERT_TRUE(status.has_value()) << "druvo_menu did not quit";
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace druvo
