// druvo_menu on screens that make it work harder: an XEmbed tray (trayer) whose colour clashes
// with the glyph's, and a short HiDPI screen (QT_SCALE_FACTOR=2 on 1600 × 1000 pixels, an 800 ×
// 500 point screen as a 1920 × 1080 laptop at 200 % nearly is) with panels reserved along its top
// and bottom. The glyph and the total must stand out from the panel by at least 3:1, measured on
// the screen's pixels; the popover and the window must lie inside the available area, and the
// clean button must be reachable and clean. Pictures go to the build folder's test-output.
// Skipped, with a message, where the X tools or ImageMagick are missing; an X session that does not
// come up is a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <ostream>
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

bool poll(const std::function<bool()>& done, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return done();
}

// The clean button's plate.
bool yellow(const testing::Colour& c) {
  return c.r > 0.85 && c.g > 0.65 && c.b < 0.35;
}

// The contrast ratio of two grey levels (0 to 255), as of two sRGB greys.
double grey_contrast(int a, int b) {
  auto lum = [](int v) {
    double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  double la = lum(a), lb = lum(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

// The panel's grey (the most common level along the item's edge) and the strongest contrast
// against it within rows [y0, y1) of the item.
struct ItemContrast {
  int panel = 0;
  double glyph = 1;  // upper half
  double total = 1;  // lower part, where the total is drawn
};

std::optional<ItemContrast> item_contrast(const fs::path& shot, const Geometry& item) {
  auto px = testing::grey_pixels(shot, item);
  if (!px || px->width < 4 || px->height < 4) return std::nullopt;
  int histogram[256] = {};
  for (int x = 0; x < px->width; ++x) {
    ++histogram[px->at(x, 0)];
    ++histogram[px->at(x, px->height - 1)];
  }
  ItemContrast c;
  c.panel = int(std::max_element(histogram, histogram + 256) - histogram);
  for (int y = 0; y < px->height; ++y) {
    for (int x = 0; x < px->width; ++x) {
      double r = grey_contrast(px->at(x, y), c.panel);
      if (y < px->height / 2) c.glyph = std::max(c.glyph, r);
      if (y >= px->height * 6 / 10) c.total = std::max(c.total, r);
    }
  }
  return c;
}

struct Tray {
  const char* name;
  int colour;              // trayer's background
  std::uint64_t bytes;     // of artifacts: 1.5 GiB is tint level 0, 6 GiB level 1
};

void PrintTo(const Tray& tray, std::ostream* os) { *os << tray.name; }

class MenuTrayContrastTest : public ::testing::TestWithParam<Tray> {};

TEST_P(MenuTrayContrastTest, GlyphAndTotalStandOutFromTheTray) {
  if (auto tool = XSession::missing_tool(true)) GTEST_SKIP() << *tool << " is not installed: no X server with a tray";
  if (auto tool = XSession::missing_picture_tool())
    GTEST_SKIP() << *tool << " is not installed: no pictures to read";
  TempDir home("menu-contrast-home");
  XSession::Options options;
  options.tray_colour = GetParam().colour;
  XSession x(home.path(), options);
  ASSERT_TRUE(x.ready()) << x.why_not();
  testing::Allocation allocated = testing::add_allocated_project(home.path(), GetParam().bytes);
  if (allocated.unsupported) GTEST_SKIP() << allocated.why_not << ": no total to draw";
  ASSERT_TRUE(allocated.ok) << allocated.why_not;
  Child menu({DRUVO_MENU_BIN}, x.env(), home / "druvo_menu.log");
  auto log = [&] { return testing::read_file(home / "druvo_menu.log"); };
  std::vector<std::string> icons = x.wait_for_classname("druvo_menu");
  ASSERT_EQ(icons.size(), 1u) << log();
  Geometry item = x.geometry_of(icons[0]);

  // Once the scan has measured the project the total is drawn under the glyph; both must stand
  // out from the tray's colour.
  std::string name = std::string("menu_tray_contrast_") + GetParam().name + ".png";
  fs::path shot = x.picture_path(name);
  std::optional<ItemContrast> c;
  bool unreadable = false;
  bool legible = poll(
      [&] {
        if (unreadable) return true;
        if (!x.screenshot(shot)) return unreadable = true;
        c = item_contrast(shot, item);
        if (!c) return unreadable = true;
        return c->glyph >= 3 && c->total >= 3;
      },
      120000);
  ASSERT_FALSE(unreadable) << "no picture of the tray item to read (" << shot << ")";
  ASSERT_TRUE(c.has_value());
  testing::keep_picture(shot, name);
  EXPECT_TRUE(legible) << "panel grey " << c->panel << ": glyph " << c->glyph << ":1, total " << c->total << ":1\n"
                       << log();
  int expected_panel = ((GetParam().colour >> 16) * 54 + ((GetParam().colour >> 8) & 255) * 183 +
                        (GetParam().colour & 255) * 19) / 256;
  EXPECT_NEAR(c->panel, expected_panel, 24) << "the item shows something other than the tray behind it";
}

INSTANTIATE_TEST_SUITE_P(Trays, MenuTrayContrastTest,
                         ::testing::Values(Tray{"dark", 0x1f1f1f, std::uint64_t(3) << 29},
                                           Tray{"light", 0xe6e9ed, std::uint64_t(6) << 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// 1600 × 1000 pixels at scale 2 with 28 pixels reserved at the top (where trayer sits) and at the
// bottom: 800 × 472 points to work in.
TEST(MenuShortScreenTest, PopoverAndWindowFitAndTheCleanButtonCleans) {
  if (auto tool = XSession::missing_tool(true)) GTEST_SKIP() << *tool << " is not installed: no X server with a tray";
  if (auto tool = XSession::missing_picture_tool())
    GTEST_SKIP() << *tool << " is not installed: no pictures to read";
  TempDir home("menu-short-home");
  constexpr int W = 1600, H = 1000, RESERVED = 28, SCALE = 2;
  XSession::Options options;
  options.width = W;
  options.height = H;
  options.reserved_top = RESERVED;
  options.reserved_bottom = RESERVED;
  XSession x(home.path(), options);
  ASSERT_TRUE(x.ready()) << x.why_not();
  // Eight projects in one group.
  for (int i = 0; i < 8; ++i) {
    fs::path p = home / "src" / ("web" + std::to_string(i));
    testing::write_file(p / "package.json", "{}");
    testing::write_bytes(p / "node_modules/pkg/index.js", 200000 + 1000 * i);
  }
  testing::write_file(home / ".config/druvo/config.toml", "scan_dirs = [\"" + (home / "src").string() +
                                                              "\"]\nscan_groups = [\"node_modules\"]\n");
  std::vector<std::string> env = x.env();
  env.push_back("QT_SCALE_FACTOR=" + std::to_string(SCALE));
  env.push_back("DRUVO_REDUCE_MOTION=1");
  Child menu({DRUVO_MENU_BIN}, env, home / "druvo_menu.log");
  auto log = [&] { return testing::read_file(home / "druvo_menu.log"); };
  std::vector<std::string> icons = x.wait_for_classname("druvo_menu");
  ASSERT_EQ(icons.size(), 1u) << log();

  auto inside = [&](const Geometry& g) {
    return g.x >= 0 && g.y >= RESERVED && g.x + g.w <= W && g.y + g.h <= H - RESERVED;
  };
  // The popover, once the scan has settled (its height stops changing).
  x.click(icons[0], 8, 8, 1);
  std::vector<std::string> popover = x.wait_for_window("^Druvo Popover$", 120000);
  ASSERT_EQ(popover.size(), 1u) << log();
  auto settled = [&] {
    int last = -1, same = 0;
    return poll(
        [&] {
          int h = x.geometry_of(popover[0]).h;
          same = h == last && h > 0 ? same + 1 : 0;
          last = h;
          return same >= 4;
        },
        120000);
  };
  ASSERT_TRUE(settled()) << log();
  // Unfolded (a click on the group's header row) and ticked (its check box, left of the header),
  // the list of eight rows and the footer with the clean button would need 503 points: more than
  // the 468 the screen leaves below the panel.
  x.click(popover[0], 200 * SCALE, (125 + 16) * SCALE, 1);
  ASSERT_TRUE(settled());
  x.click(popover[0], 24 * SCALE, (125 + 19) * SCALE, 1);
  ASSERT_TRUE(settled());
  Geometry p = x.geometry_of(popover[0]);
  x.kept_shot("menu_short_popover.png");
  EXPECT_TRUE(inside(p)) << "popover at " << p.x << "," << p.y << " " << p.w << "×" << p.h;
  EXPECT_GT(p.h, 400 * SCALE) << "the popover shows the unfolded, ticked list";

  // The clean button (its plate in the footer) cleans once the selection is measured: until then
  // it is grey and a click does nothing. It is clicked once it is yellow, and again only when it
  // is still there, yellow, long after a click (one that came while the page was rebuilt): once
  // the clean runs, the stop button takes its place.
  fs::path target = home / "src/web0/node_modules";
  fs::path footer_shot = x.picture_path("popover_poll.png");
  auto clean_button_shown = [&](const Geometry& now) {
    if (!x.screenshot(footer_shot, popover[0])) return false;
    auto c = testing::mean_colour(footer_shot, {40 * SCALE - 3, now.h - 60 * SCALE - 3, 7, 7});
    return c && yellow(*c);
  };
  bool cleaned = poll(
      [&] {
        if (!fs::exists(target)) return true;
        Geometry now = x.geometry_of(popover[0]);
        if (now.h <= 0 || !clean_button_shown(now)) return false;
        x.click(popover[0], 40 * SCALE, now.h - 60 * SCALE, 1);
        return poll([&] { return !fs::exists(target); }, 10000);
      },
      120000);
  x.kept_shot("menu_short_clean.png");
  EXPECT_TRUE(cleaned) << "the clean button did not clean\n" << log();
  EXPECT_FALSE(fs::exists(home / "src/web7/node_modules"));
  EXPECT_TRUE(fs::exists(home / "src/web7/package.json"));

  // The window (Ctrl+O) opens inside the available area, title bar included, however small.
  if (x.xdotool({"search", "--onlyvisible", "--name", "^Druvo Popover$"}).empty()) x.click(icons[0], 8, 8, 1);
  std::vector<std::string> shown = x.wait_for_window("^Druvo Popover$", 60000);
  ASSERT_EQ(shown.size(), 1u);
  x.xdotool({"windowactivate", "--sync", shown[0]});
  x.key("ctrl+o");
  std::vector<std::string> window = x.wait_for_window("^Druvo$", 60000);
  ASSERT_EQ(window.size(), 1u) << "Ctrl+O did not open the window\n" << log();
  Geometry w;
  // Fitted again once the window manager's frame is known: no taller than the area between the
  // panels, its title bar below the top one, all of it on the screen. (Whether the bottom edge
  // also clears the bottom panel depends on when openbox reports the frame: not checked.)
  bool fits = poll(
      [&] {
        w = x.geometry_of(window[0]);
        return w.x >= 0 && w.x + w.w <= W && w.y >= RESERVED + 10 && w.y + w.h <= H && w.h <= H - 2 * RESERVED;
      },
      60000);
  EXPECT_TRUE(fits) << "window at " << w.x << "," << w.y << " " << w.w << "×" << w.h;
  // Its content is painted after the re-fit, not left as the black of an unpainted X window.
  fs::path shot = x.picture_path("menu_short_window.png");
  Geometry middle{w.x + w.w / 4, w.y + w.h / 4, w.w / 2, w.h / 2};
  bool unreadable = false;
  bool painted = poll(
      [&] {
        if (unreadable) return true;
        auto range = x.screenshot(shot) ? testing::grey_range(shot, middle) : std::nullopt;
        if (!range) return unreadable = true;
        return range->lightest > 0.3;
      },
      60000);
  ASSERT_FALSE(unreadable) << "no picture of the window to read (" << shot << ")";
  testing::keep_picture(shot, "menu_short_window.png");
  EXPECT_TRUE(painted) << "the window's content stayed black after it was fitted to the screen\n" << log();

  // Ctrl+Q quits from the window as from every page (the window, which only hides when asked to
  // close, must not hold the program up). The window manager may still be handing the keyboard
  // over: the key is pressed again while the window is there. Once the window is gone the key
  // has been taken, and the program is given all the time it needs to end.
  std::optional<int> status;
  for (int attempt = 0; attempt < 5 && !status; ++attempt) {
    if (x.xdotool({"search", "--onlyvisible", "--name", "^Druvo$"}).empty()) break;
    x.xdotool({"windowactivate", "--sync", window[0]});
    x.key("ctrl+q");
    status = menu.wait_exit(5000);
  }
  if (!status) status = menu.wait_exit(60000);
  ASSERT_TRUE(status.has_value()) << "Ctrl+Q did not quit from the window\n" << log();
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace druvo
