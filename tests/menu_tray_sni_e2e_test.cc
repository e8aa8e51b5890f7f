// druvo_menu under a real StatusNotifierItem host: xfce4-panel with its Status Tray plugin in a
// private D-Bus session on Xvfb, its panel (dark, along the top edge) configured in the test's
// temporary home, and 1.5 GiB of artifacts. The item registers with the panel's watcher, its tool
// tip names the reclaimable space, its glyph and total stand out from the panel, a left click opens
// the popover below the panel and a second one closes it, and the right click shows Druvo's own
// menu, whose "Quit Druvo" ends the program. Pictures of the screen are left in the build
// folder's test-output (menu_tray_sni.png, menu_tray_sni_popover.png). Skipped, with a message,
// where the panel, the X tools or ImageMagick are missing; a panel that does not start is a
// failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::Geometry;
using testing::TempDir;
using testing::XSession;

constexpr int SCREEN_WIDTH = 800;
constexpr int SCREEN_HEIGHT = 600;

// What of the item shows in a picture of the panel: the box around every pixel that differs from
// the panel's background (its most common grey level) by more than `threshold` levels (empty when
// none does), and the largest difference found. Nothing when the picture could not be read.
struct Marks {
  Geometry box;
  int background = 0;
  int strongest = 0;
};

std::optional<Marks> panel_marks(const fs::path& shot, int threshold) {
  auto pixels = testing::grey_pixels(shot, {0, 0, SCREEN_WIDTH, XSession::PANEL_HEIGHT});
  if (!pixels) return std::nullopt;
  int histogram[256] = {};
  for (unsigned char v : pixels->levels) ++histogram[v];
  Marks m;
  m.background = int(std::max_element(histogram, histogram + 256) - histogram);
  int x0 = pixels->width, y0 = pixels->height, x1 = -1, y1 = -1;
  for (int y = 0; y < pixels->height; ++y) {
    for (int x = 0; x < pixels->width; ++x) {
      int d = std::abs(pixels->at(x, y) - m.background);
      m.strongest = std::max(m.strongest, d);
      if (d > threshold) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  }
  if (x1 < 0) {
    m.box = {0, 0, 0, 0};
    return m;
  }
  m.box = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  return m;
}

// The visible top-level windows of the display.
std::set<std::string> visible_windows(const XSession& x) {
  std::vector<std::string> all = x.xdotool({"search", "--onlyvisible", "--maxdepth", "1", "--name", ".*"});
  std::vector<std::string> unnamed = x.xdotool({"search", "--onlyvisible", "--maxdepth", "1", "--class", ".*"});
  std::set<std::string> out(all.begin(), all.end());
  out.insert(unnamed.begin(), unnamed.end());
  return out;
}

class MenuTraySniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto tool = XSession::missing_tool(false, true)) {
      GTEST_SKIP() << *tool << " is not installed: no StatusNotifierItem host to test in";
    }
    if (auto tool = XSession::missing_picture_tool())
      GTEST_SKIP() << *tool << " is not installed: no pictures to read";
    XSession::Options options;
    options.width = SCREEN_WIDTH;
    options.height = SCREEN_HEIGHT;
    options.xembed_tray = false;
    options.status_notifier_host = true;
    x_.emplace(home_.path(), options);
    ASSERT_TRUE(x_->ready()) << "the panel did not start: " << x_->why_not();
  }

  // The D-Bus name the item registered with the panel's watcher, waiting up to `ms` for it.
  std::string registered_item(int ms) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      std::string reply = x_->dbus_send({"--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                         "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
                                         "string:RegisteredStatusNotifierItems"});
      std::size_t at = reply.find("org.kde.StatusNotifierItem-");
      if (at == std::string::npos) at = reply.find("\":");
      if (at != std::string::npos) {
        if (reply[at] == '"') ++at;
        std::size_t end = reply.find_first_of("/\"", at);
        return reply.substr(at, end - at);
      }
      if (std::chrono::steady_clock::now() > until) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  TempDir home_{"menu-sni-home"};
  std::optional<XSession> x_;
};

TEST_F(MenuTraySniTest, GlyphStandsOutPopoverHangsBelowThePanelAndTheMenuQuits) {
  // 1.5 GiB of artifacts, so that the item has a total to show.
  testing::Allocation sized = testing::add_allocated_project(home_.path(), std::uint64_t(3) << 29);
  ASSERT_TRUE(sized.ok || sized.unsupported) << sized.why_not;
  // Traced, so that the log tells each activation of the item (a toggle of the popover).
  std::vector<std::string> env = x_->env();
  env.push_back("DRUVO_TRACE=");
  Child menu({DRUVO_MENU_BIN}, env, home_ / "druvo_menu.log");
  ASSERT_TRUE(menu.running());
  auto log = [&] { return testing::read_file(home_ / "druvo_menu.log"); };

  // The item registers with the panel's watcher (a slow start under the sanitizers: generous).
  std::string service = registered_item(120000);
  ASSERT_FALSE(service.empty()) << "the item never registered with the panel\n" << log();

  // The item's title is the application's name; the tool tip names the reclaimable space once the
  // scan has measured it.
  auto property = [&](const std::string& name) {
    return x_->dbus_send({"--dest=" + service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                          "string:org.kde.StatusNotifierItem", "string:" + name});
  };
  EXPECT_NE(property("Title").find("\"Druvo\""), std::string::npos) << property("Title");
  if (sized.ok) {
    std::string tip;
    auto tip_until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < tip_until) {
      tip = property("ToolTip");
      if (tip.find("reclaimable") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_NE(tip.find("Druvo — 1.5 GB reclaimable"), std::string::npos) << tip << "\n" << log();
    // Hosts that show a label beside the item (GNOME's AppIndicator, Ubuntu) get the total.
    EXPECT_NE(property("XAyatanaLabel").find("\"1.5G\""), std::string::npos) << property("XAyatanaLabel");
  } else {
    std::cout << "[   NOTE   ] " << sized.why_not
              << ": the size in the tool tip and under the glyph is not checked\n";
  }

  // The glyph in the panel: pixels that differ clearly from the dark background. The panel draws
  // the item a little after it registers; poll pictures until it is there.
  fs::path shot = x_->picture_path("menu_tray_sni.png");
  std::optional<Marks> marks;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(x_->screenshot(shot));
    auto m = panel_marks(shot, 60);
    ASSERT_TRUE(m.has_value()) << "the picture of the panel could not be read";
    marks = m->box.w > 0 ? m : std::nullopt;
    if (marks && marks->box.w >= 6 && marks->box.h >= 10) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(marks.has_value()) << "nothing of the item shows in the panel\n" << log();
  if (sized.ok) {
    // The total under the glyph makes the marks taller than the glyph alone (16 of 22 pixels).
    until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (marks->box.h < 18 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ASSERT_TRUE(x_->screenshot(shot));
      auto m = panel_marks(shot, 60);
      ASSERT_TRUE(m.has_value()) << "the picture of the panel could not be read";
      if (m->box.w > 0) marks = m;
    }
    EXPECT_GE(marks->box.h, 18) << "no total drawn under the glyph";
  }
  testing::keep_picture(shot, "menu_tray_sni.png");
  EXPECT_GE(marks->box.h, 10) << "the glyph is too small to see";
  EXPECT_LE(marks->box.h, XSession::PANEL_HEIGHT);
  EXPECT_GT(marks->strongest, 120) << "the glyph hardly differs from the panel (background grey "
                                   << marks->background << ")";
  int cx = marks->box.x + marks->box.w / 2;
  int cy = marks->box.y + marks->box.h / 2;

  // A left click opens the popover below the panel, never over it, inside the screen.
  x_->click_at(cx, cy, 1);
  std::vector<std::string> popover = x_->wait_for_window("^Druvo Popover$", 60000);
  ASSERT_EQ(popover.size(), 1u) << "a left click must open the popover\n" << log();
  Geometry p = x_->geometry_of(popover[0]);
  EXPECT_GE(p.y, XSession::PANEL_HEIGHT) << "the popover's top edge lies over the panel";
  EXPECT_GE(p.x, 0);
  EXPECT_LE(p.x + p.w, SCREEN_WIDTH);
  EXPECT_LE(p.y + p.h, SCREEN_HEIGHT);
  EXPECT_LE(p.x, cx);
  EXPECT_GE(p.x + p.w, cx) << "the popover hangs under the item";
  x_->kept_shot("menu_tray_sni_popover.png");
  // A second left click on the item closes it again. The button goes down, and comes up once the
  // press has closed the popover, as in a person's click: the panel, which gets the release, then
  // reports the click as an activation of the item (the program traces each one as a toggle),
  // and that must not open the popover again.
  auto toggles = [&] {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = log().find("druvo-perf toggle ", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  std::size_t toggled = toggles();
  x_->xdotool({"mousedown", "1"});
  bool closed = x_->wait_gone("^Druvo Popover$", 60000);
  x_->xdotool({"mouseup", "1"});
  ASSERT_TRUE(closed) << "a second left click must close the popover\n" << log();
  auto reported_until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (toggles() == toggled && std::chrono::steady_clock::now() < reported_until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GT(toggles(), toggled) << "the panel did not report the second click\n" << log();
  EXPECT_TRUE(x_->xdotool({"search", "--onlyvisible", "--name", "^Druvo Popover$"}).empty())
      << "the click that closed the popover opened it again\n"
      << log();

  // The host gets Druvo's menu over D-Bus: its items and their key equivalents.
  std::string layout = x_->dbus_send(
      {"--dest=" + service, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "int32:0", "int32:-1", "array:string:"});
  EXPECT_NE(layout.find("Open Druvo Window"), std::string::npos) << layout;
  EXPECT_NE(layout.find("Quit Druvo"), std::string::npos) << layout;
  EXPECT_NE(layout.find("Control"), std::string::npos) << "the key equivalents are not exported\n" << layout;

  // A right click: the panel shows that menu (a new window); its last item quits.
  std::set<std::string> before = visible_windows(*x_);
  x_->click_at(cx, cy, 3);
  std::optional<Geometry> shown;
  until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!shown && std::chrono::steady_clock::now() < until) {
    for (const std::string& w : visible_windows(*x_)) {
      if (before.count(w)) continue;
      Geometry g = x_->geometry_of(w);
      if (g.h > 30 && g.w > 30) shown = g;
    }
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(shown.has_value()) << "a right click must open Druvo's menu\n" << log();
  fs::path menu_shot = x_->picture_path("menu_tray_sni_menu.png");
  EXPECT_TRUE(x_->screenshot(menu_shot));
  testing::keep_picture(menu_shot, "menu_tray_sni_menu.png");
  EXPECT_GE(shown->y, XSession::PANEL_HEIGHT - 1) << "the menu opens below the panel";
  x_->click_at(shown->x + shown->w / 2, shown->y + shown->h - 14, 1);
  std::optional<int> status = menu.wait_exit(120000);
  ASSERT_TRUE(status.has_value()) << "druvo_menu did not quit from the panel's menu\n" << log();
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace druvo
