// druvo_menu on a real X server: Xvfb with an XEmbed tray (trayer) and a window manager
// (openbox). The tray item appears with its glyph, a left click opens the popover, a right click
// opens the status menu and "Quit Druvo" ends the program. A screenshot of the screen is left in
// the build folder's test-output (menu_tray.png). Skipped, with a message, where the X tools are
// missing or no X server starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::TempDir;
using testing::XSession;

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
  }

  // A left click opens the popover under the item; Escape closes it again.
  x_->click(icons[0], 8, 8, 1);
  std::vector<std::string> popover = x_->wait_for_window("^Druvo Popover$");
  ASSERT_EQ(popover.size(), 1u) << "a left click must open the popover";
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
