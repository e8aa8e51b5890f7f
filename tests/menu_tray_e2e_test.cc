// druvo_menu on a real X server: Xvfb with an XEmbed tray (trayer) and a window manager
// (openbox). The tray item appears with its glyph, a left click opens the popover, a right click
// opens the status menu and "Quit Druvo" ends the program. Screenshots of the screen are left in
// the build folder's test-output (menu_tray.png, menu_tray_popover.png). Skipped, with a message, where the X
// tools or ImageMagick are missing; an X session that does not come up is a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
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

// How many rows, from the first to the last, of a region of a picture hold dark marks; nothing
// when the picture could not be read.
std::optional<int> dark_rows(const fs::path& picture, const testing::Geometry& region) {
  auto pixels = testing::grey_pixels(picture, region);
  if (!pixels) return std::nullopt;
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
    if (auto tool = XSession::missing_picture_tool())
      GTEST_SKIP() << *tool << " is not installed: no pictures to read";
    x_.emplace(home_.path(), XSession::Options{});
    ASSERT_TRUE(x_->ready()) << x_->why_not();
  }

  TempDir home_{"menu-home"};
  std::optional<XSession> x_;
};

TEST_F(MenuTrayTest, ShowsItsTrayItemAndQuitsFromTheMenu) {
  // 1.5 GiB of artifacts, so that the item has a total to draw.
  testing::Allocation sized = testing::add_allocated_project(home_.path(), std::uint64_t(3) << 29);
  ASSERT_TRUE(sized.ok || sized.unsupported) << sized.why_not;
  Child menu({DRUVO_MENU_BIN}, x_->env(), home_ / "druvo_menu.log");
  ASSERT_TRUE(menu.running());

  // The tray item: a small window of the program's class, embedded at the top right.
  std::vector<std::string> icons = x_->wait_for_classname("druvo_menu");
  ASSERT_EQ(icons.size(), 1u) << testing::read_file(home_ / "druvo_menu.log");
  testing::Geometry item = x_->geometry_of(icons[0]);
  EXPECT_GT(item.x, 600) << "the item sits in the tray at the top right";
  EXPECT_LT(item.y, 28);
  EXPECT_GE(item.w, 16);
  EXPECT_GE(item.h, 16);

  // A picture of the screen, and a check that the glyph is drawn: dark strokes on the light tray.
  // The item may be shown a moment before it is first painted: pictures are taken until it is.
  fs::path shot = x_->picture_path("menu_tray.png");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::optional<testing::GreyRange> grey;
  for (;;) {
    ASSERT_TRUE(x_->screenshot(shot));
    grey = testing::grey_range(shot, item);
    ASSERT_TRUE(grey.has_value());
    if (grey->darkest < 0.3 || std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_LT(grey->darkest, 0.3) << "no glyph strokes in the tray item";
  // Once the scan has measured the project, its total is drawn under the glyph: the dark marks
  // then reach further down than the glyph alone (16 of 22 pixels).
  if (sized.ok) {
    int tall = 0;
    until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (tall < 18 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ASSERT_TRUE(x_->screenshot(shot));
      std::optional<int> rows = dark_rows(shot, item);
      ASSERT_TRUE(rows.has_value());
      tall = *rows;
    }
    EXPECT_GE(tall, 18) << "no total drawn under the glyph (marks " << tall << " rows tall)\n"
                        << testing::read_file(home_ / "druvo_menu.log");
  } else {
    std::cout << "[   NOTE   ] " << sized.why_not << ": the total under the glyph is not checked\n";
  }
  testing::keep_picture(shot, "menu_tray.png");

  // A left click opens the popover under the item; Escape closes it again.
  x_->click(icons[0], 8, 8, 1);
  std::vector<std::string> popover = x_->wait_for_window("^Druvo Popover$");
  ASSERT_EQ(popover.size(), 1u) << "a left click must open the popover";
  testing::Geometry p = x_->geometry_of(popover[0]);
  EXPECT_GE(p.y, item.y + item.h) << "the popover hangs below the tray, never over it";
  x_->kept_shot("menu_tray_popover.png");
  x_->key("Escape");
  ASSERT_TRUE(x_->wait_gone("^Druvo Popover$")) << "Escape must close the popover";

  // A right click opens the status menu; a click on its last item, "Quit Druvo", quits.
  x_->click(icons[0], 8, 8, 3);
  std::vector<std::string> menus = x_->wait_for_window("^Druvo Menu$");
  ASSERT_EQ(menus.size(), 1u) << "a right click must open the status menu";
  testing::Geometry m = x_->geometry_of(menus[0]);
  ASSERT_GT(m.h, 30);
  x_->click(menus[0], 20, m.h - 12, 1);
  std::optional<int> status = menu.wait_exit(60000);
  ASSERT_TRUE(status.has_value()) << "druvo_menu did not quit";
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace druvo
