// What druvo_menu's window says around a clean and on a first run, on a real X server: a clean
// that cannot remove one file of a ticked target ends on a done page that lists that target on a
// line of its own under the still-there row, and a first run in an empty home offers to add a
// folder, whose chooser adds it and scans it. Pictures go to the build folder's test-output.
// Skipped, with a message, where the X tools or ImageMagick are missing; an X session that does not
// come up is a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/ui/map/treemap.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trees.h"
#include "tests/support/x_session.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::Colour;
using testing::Geometry;
using testing::TempDir;
using testing::XSession;

std::optional<Colour> mean_colour(const fs::path& picture, int x, int y, int w, int h) {
  return testing::mean_colour(picture, {x, y, w, h});
}

bool yellow(const Colour& c) {
  return c.r > 0.85 && c.g > 0.65 && c.b < 0.35;
}
double warmth(const Colour& c) {
  return c.r - c.b;
}

bool poll(const std::function<bool()>& done, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return done();
}

// Whether a region holds text: its darkest and lightest grey are far apart.
bool inked(const fs::path& picture, Geometry region) {
  auto range = testing::grey_range(picture, region);
  return range && range->lightest - range->darkest > 0.3;
}

class MenuPagesTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (auto tool = XSession::missing_tool(true))
      GTEST_SKIP() << *tool << " is not installed: no X server with a tray";
    if (auto tool = XSession::missing_picture_tool())
      GTEST_SKIP() << *tool << " is not installed: no pictures to read";
    x_.emplace(home_.path(), XSession::Options{1280, 900, true, true});
    ASSERT_TRUE(x_->ready()) << x_->why_not();
    // Nothing outside the home is looked at.
    fs::create_directories(home_ / "tmp");
    env_.push_back("DRUVO_TMP_DIR=" + (home_ / "tmp").string());
  }

  std::string appearance() const { return GetParam(); }
  // A picture's name, with the palette in it.
  std::string picture(const std::string& name) const {
    return "window_" + name + "_" + appearance() + ".png";
  }

  // A JavaScript project under `dir` whose node_modules holds `files` files of `bytes` each.
  fs::path project(const fs::path& dir, int i, int files, std::uint64_t bytes) {
    fs::path p = dir / ("web" + std::to_string(i));
    testing::write_file(p / "package.json", "{\"name\": \"web" + std::to_string(i) + "\"}");
    for (int f = 0; f < files; ++f)
      testing::write_bytes(p / "node_modules" / ("pkg" + std::to_string(f % 4)) / ("f" + std::to_string(f)),
                           bytes);
    return p / "node_modules";
  }

  void start() {
    std::vector<std::string> env = x_->env();
    env.insert(env.end(), env_.begin(), env_.end());
    env.push_back("DRUVO_APPEARANCE=" + appearance());
    env.push_back("DRUVO_REDUCE_MOTION=1");
    menu_ = Child({DRUVO_MENU_BIN}, env, log_);
    ASSERT_TRUE(menu_.running());
    std::vector<std::string> icons = x_->wait_for_classname("druvo_menu");
    ASSERT_EQ(icons.size(), 1u) << testing::read_file(log_);
    x_->click(icons[0], 8, 8, 3);
    std::vector<std::string> menus = x_->wait_for_window("^Druvo Menu$");
    ASSERT_EQ(menus.size(), 1u);
    x_->click(menus[0], 24, 12, 1);
    std::vector<std::string> windows = x_->wait_for_window("^Druvo$", 60000);
    ASSERT_EQ(windows.size(), 1u) << "the window did not open";
    window_ = windows[0];
    geometry_ = x_->geometry_of(window_);
    ASSERT_GE(geometry_.w, 820);
    ASSERT_GE(geometry_.h, 580);
  }

  // A picture of the window, read back for checks and kept for people to look at.
  fs::path shot(const std::string& name) { return x_->kept_shot(picture(name), window_); }

  // The same once the window has come to rest: whatever was moving has ended.
  fs::path still_shot(const std::string& name) { return x_->kept_shot(picture(name), window_, true); }

  // A fresh picture of the window for a poll; a picture that could not be taken has failed the
  // test already.
  fs::path poll_shot() {
    fs::path p = x_->picture_path("window_pages_poll.png");
    EXPECT_TRUE(x_->screenshot(p, window_));
    return p;
  }

  std::vector<std::pair<int, int>> tile_centres(const std::vector<std::uint64_t>& sizes) {
    double W = geometry_.w, H = geometry_.h;
    double fx = 403, fy = 48, fw = W - 425, fh = H - 96;
    std::vector<std::pair<int, int>> out(sizes.size());
    for (const auto& cell : ui::treemap::cells(sizes, fw, fh)) {
      double cx = fx + cell.rect.x + cell.rect.width / 2, cy = fy + cell.rect.y + cell.rect.height / 2;
      out[cell.indices.front()] = {int(cx), int(H - cy)};
    }
    return out;
  }

  std::optional<Colour> at(const fs::path& p, int x, int y, int r = 3) {
    return mean_colour(p, x - r, y - r, 2 * r + 1, 2 * r + 1);
  }

  bool map_drawn(const std::pair<int, int>& tile) {
    auto c = at(poll_shot(), tile.first, tile.second, 4);
    return c && warmth(*c) > 0.15;
  }

  bool yellow_at(const std::pair<int, int>& where) {
    auto c = at(poll_shot(), where.first, where.second);
    return c && yellow(*c);
  }

  std::pair<int, int> clean_button() const { return {40, geometry_.h - 60}; }
  std::pair<int, int> done_button() const { return {345, geometry_.h - 31}; }

  TempDir home_{"menu-pages-home"};
  fs::path log_ = home_ / "druvo_menu.log";
  std::optional<XSession> x_;
  Child menu_;
  std::vector<std::string> env_;
  std::string window_;
  Geometry geometry_;
};

TEST_P(MenuPagesTest, APartlyRemovedTargetIsListedUnderStillThere) {
  testing::write_file(home_ / ".config/druvo/config.toml",
                      "scan_dirs = [\"" + (home_ / "src").string() +
                          "\"]\nmax_depth = 6\nscan_groups = [\"node_modules\"]\nmax_age_days = 30\n");
  std::vector<fs::path> targets;
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < 3; ++i) {
    std::uint64_t bytes = std::uint64_t(4 - i) * 400 * 1024;
    targets.push_back(project(home_ / "src", i, 8, bytes / 8));
    sizes.push_back(bytes);
  }
  // One file of the middle target cannot be unlinked, by anyone.
  fs::path stuck = targets[1] / "pkg0" / "f0";
  testing::ImmutableGuard guard(stuck);
  if (!guard.active()) GTEST_SKIP() << "the immutable attribute cannot be set here";

  start();
  if (HasFatalFailure()) return;
  std::vector<std::pair<int, int>> tiles = tile_centres(sizes);
  ASSERT_TRUE(poll([&] { return map_drawn(tiles[0]); }, 120000)) << "no map after the scan\n"
                                                                 << testing::read_file(log_);
  for (auto [x, y] : tiles) x_->click(window_, x, y);
  ASSERT_TRUE(poll([&] { return yellow_at(clean_button()); }, 60000))
      << "the clicks did not tick the targets";
  // The clean button is clicked again only when the scan page still shows it long after a click
  // (one that came while the page was being rebuilt); the clean page's stop button, in its place,
  // is never clicked.
  x_->click(window_, clean_button().first, clean_button().second);
  auto clicked = std::chrono::steady_clock::now();
  ASSERT_TRUE(poll(
      [&] {
        if (yellow_at(done_button())) return true;
        if (!fs::exists(targets[0]) || !fs::exists(targets[2])) return false;  // under way
        if (std::chrono::steady_clock::now() - clicked > std::chrono::seconds(10) &&
            yellow_at(clean_button())) {
          x_->click(window_, clean_button().first, clean_button().second);
          clicked = std::chrono::steady_clock::now();
        }
        return false;
      },
      120000))
      << "the done page did not come\n"
      << testing::read_file(log_);
  fs::path done = still_shot("partial_done");

  // On disk: exactly the stuck file's target is still there, with the stuck file in it.
  EXPECT_FALSE(fs::exists(targets[0]));
  EXPECT_FALSE(fs::exists(targets[2]));
  EXPECT_TRUE(fs::exists(stuck));
  EXPECT_NE(testing::read_file(log_).find("Partly cleaned web1"), std::string::npos)
      << testing::read_file(log_);

  // The page: one row for the removed node_modules, the still-there row below it highlighted, and under it a
  // line names the target and says why (text, from the left of the column across most of it: "web1 — partly
  // removed, … still there: …").
  Colour wash = appearance() == "dark" ? Colour{59 / 255.0, 39 / 255.0, 27 / 255.0}
                                       : Colour{246 / 255.0, 228 / 255.0, 216 / 255.0};
  auto badge = at(done, 20, 305, 2);
  ASSERT_TRUE(badge.has_value());
  EXPECT_NEAR(badge->r, wash.r, 0.06);
  EXPECT_NEAR(badge->g, wash.g, 0.06);
  EXPECT_NEAR(badge->b, wash.b, 0.06);
  EXPECT_TRUE(inked(done, {50, 328, 60, 12})) << "no line under the still-there row";
  EXPECT_TRUE(inked(done, {250, 328, 100, 12})) << "the line does not run across the column";
}

TEST_P(MenuPagesTest, AFirstRunInAnEmptyHomeOffersToAddAFolder) {
  start();
  if (HasFatalFailure()) return;
  // The list says there is no folder to scan; its "Add folder…" sits under the heading and the
  // line that names the missing ~/Develop.
  std::pair<int, int> add{40, 125 + 80 + 11};
  fs::path first = x_->picture_path(picture("first_run"));
  ASSERT_TRUE(poll(
      [&] {
        return inked(poll_shot(), {16, 125 + 10, 200, 16});
      },
      60000))
      << "no heading in the empty list\n"
      << testing::read_file(log_);
  ASSERT_TRUE(x_->wait_still(first, window_));
  testing::keep_picture(first, picture("first_run"));
  EXPECT_TRUE(inked(first, {16, 125 + 80, 70, 20})) << "no Add folder… in the empty list";

  fs::path picked = home_ / "work";
  fs::path target = project(picked, 0, 8, 64 * 1024);
  x_->click(window_, add.first, add.second);
  std::vector<std::string> chooser = x_->wait_for_window("^Choose a folder for Druvo to scan$", 60000);
  ASSERT_EQ(chooser.size(), 1u) << "Add folder… did not open the chooser\n" << testing::read_file(log_);
  // Typed once the chooser has the keyboard and has drawn itself (its field is there).
  x_->xdotool({"windowactivate", "--sync", chooser[0]});
  ASSERT_TRUE(x_->wait_still(x_->picture_path("chooser.png"), chooser[0]));
  x_->xdotool({"type", "--window", chooser[0], "--delay", "20", picked.string()});
  x_->key("Return");
  fs::path config = home_ / ".config/druvo/config.toml";
  ASSERT_TRUE(poll(
      [&] {
        return fs::exists(config) && testing::read_file(config).find(picked.string()) != std::string::npos;
      },
      60000))
      << "the chosen folder was not added\n"
      << testing::read_file(log_);
  std::vector<std::pair<int, int>> tiles = tile_centres({8 * 64 * 1024});
  EXPECT_TRUE(poll([&] { return map_drawn(tiles[0]); }, 120000)) << "the added folder was not scanned";
  shot("first_run_added");
  EXPECT_TRUE(fs::exists(target));  // found, never removed
}

INSTANTIATE_TEST_SUITE_P(Palettes, MenuPagesTest, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace druvo
