// druvo_menu's window on a real X server: the usage map ticks a target when its tile is clicked,
// a clean of ten real node_modules folders runs from the window with the plate losing its tiles
// and ends on the done page, and a run stopped at once leaves the targets it never started on
// disk, untouched. Pictures of the scan page with its map, the clean page mid-run and the done
// page, in both palettes, go to the build folder's test-output. Skipped, with a message, where
// the X tools or ImageMagick are missing; an X session that does not come up is a failure.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/ui/map/treemap.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::Colour;
using testing::Geometry;
using testing::TempDir;
using testing::XSession;

// The mean colour of a region of a picture.
std::optional<Colour> mean_colour(const fs::path& picture, int x, int y, int w, int h) {
  return testing::mean_colour(picture, {x, y, w, h});
}

bool yellow(const Colour& c) { return c.r > 0.85 && c.g > 0.65 && c.b < 0.35; }
// A tile of node_modules at full strength is strongly coloured; dimmed, it mostly shows steel.
double warmth(const Colour& c) { return c.r - c.b; }

bool poll(const std::function<bool()>& done, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return done();
}

std::size_t files_under(const fs::path& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    n += it->is_regular_file();
  }
  return n;
}

class MenuCleanTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (auto tool = XSession::missing_tool(true)) GTEST_SKIP() << *tool << " is not installed: no X server with a tray";
    if (auto tool = XSession::missing_picture_tool())
      GTEST_SKIP() << *tool << " is not installed: no pictures to read";
    x_.emplace(home_.path(), XSession::Options{1280, 900, true, true});
    ASSERT_TRUE(x_->ready()) << x_->why_not();
    testing::write_file(home_ / ".config/druvo/config.toml",
                        "scan_dirs = [\"" + (home_ / "src").string() +
                            "\"]\nmax_depth = 6\nscan_groups = [\"node_modules\"]\nmax_age_days = 30\n");
  }

  std::string appearance() const { return GetParam(); }
  // A picture's name, with the palette in it.
  std::string picture(const std::string& name) const {
    return "window_" + name + "_" + appearance() + ".png";
  }

  // A JavaScript project whose node_modules holds `files` files of `bytes` each.
  fs::path project(int i, int files, std::uint64_t bytes) {
    fs::path p = home_ / "src" / ("web" + std::to_string(i));
    testing::write_file(p / "package.json", "{\"name\": \"web" + std::to_string(i) + "\"}");
    for (int f = 0; f < files; ++f) {
      testing::write_bytes(p / "node_modules" / ("pkg" + std::to_string(f % 50)) / ("f" + std::to_string(f)), bytes);
    }
    return p / "node_modules";
  }

  void start() {
    std::vector<std::string> env = x_->env();
    env.insert(env.end(), env_.begin(), env_.end());
    env.push_back("DRUVO_APPEARANCE=" + appearance());
    env.push_back("DRUVO_REDUCE_MOTION=0");
    menu_ = Child({DRUVO_MENU_BIN}, env, log_);
    ASSERT_TRUE(menu_.running());
    std::vector<std::string> icons = x_->wait_for_classname("druvo_menu");
    ASSERT_EQ(icons.size(), 1u) << testing::read_file(log_);
    // The status menu's first item opens the window.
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
    fs::path p = x_->picture_path("window_poll.png");
    EXPECT_TRUE(x_->screenshot(p, window_));
    return p;
  }

  // Where the map's tiles are, from the same layout the window uses, in window pixels.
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

  Colour at(const fs::path& p, int x, int y, int r = 4) {
    auto c = mean_colour(p, x - r, y - r, 2 * r + 1, 2 * r + 1);
    EXPECT_TRUE(c.has_value());
    return c.value_or(Colour{});
  }

  // The scan footer's clean button (yellow while something is ticked), the clean footer's
  // "Show the result" and the done page's "Done" button, in window pixels.
  // Points on the buttons' plates clear of their titles.
  std::pair<int, int> clean_button() const { return {40, geometry_.h - 60}; }
  std::pair<int, int> done_button() const { return {345, geometry_.h - 31}; }

  bool map_drawn(const std::pair<int, int>& first_tile) {
    auto c = mean_colour(poll_shot(), first_tile.first - 4, first_tile.second - 4, 9, 9);
    return c && warmth(*c) > 0.15;
  }

  bool footer_yellow(const std::pair<int, int>& where) {
    auto c = mean_colour(poll_shot(), where.first - 3, where.second - 3, 7, 7);
    return c && yellow(*c);
  }

  // Clicks the scan footer's clean button and waits until the clean has `begun`. The click is
  // tried again only when the scan page still shows its clean button long after it (a click that
  // came while the page was being rebuilt); the clean page's stop button, in its place, is never
  // clicked here.
  bool start_clean(const std::function<bool()>& begun) {
    auto [x, y] = clean_button();
    x_->click(window_, x, y);
    auto clicked = std::chrono::steady_clock::now();
    return poll(
        [&] {
          if (begun()) return true;
          if (std::chrono::steady_clock::now() - clicked > std::chrono::seconds(10) &&
              footer_yellow(clean_button())) {
            x_->click(window_, x, y);
            clicked = std::chrono::steady_clock::now();
          }
          return false;
        },
        120000);
  }

  TempDir home_{"menu-clean-home"};
  fs::path log_ = home_ / "druvo_menu.log";
  std::optional<XSession> x_;
  Child menu_;
  std::vector<std::string> env_;  // added to the program's environment
  std::string window_;
  Geometry geometry_;
};

TEST_P(MenuCleanTest, MapTicksTargetsAndTheWindowCleansThemAll) {
  std::vector<fs::path> targets;
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < 10; ++i) {
    std::uint64_t bytes = std::uint64_t(10 - i) * 400 * 1024;
    targets.push_back(project(i, 4, bytes / 4));
    sizes.push_back(bytes);
  }
  start();
  if (HasFatalFailure()) return;
  std::vector<std::pair<int, int>> tiles = tile_centres(sizes);
  ASSERT_TRUE(poll([&] { return map_drawn(tiles[0]); }, 120000)) << "no map after the scan\n"
                                                                 << testing::read_file(log_);
  fs::path scan = still_shot("scan");
  double dimmed = warmth(at(scan, tiles[0].first, tiles[0].second));
  EXPECT_FALSE(yellow(at(scan, clean_button().first, clean_button().second))) << "nothing is ticked yet";

  // A click on a tile ticks its target: the footer grows its clean button.
  x_->click(window_, tiles[0].first, tiles[0].second);
  ASSERT_TRUE(poll([&] { return footer_yellow(clean_button()); }, 60000))
      << "the click did not tick the target";
  fs::path one = still_shot("ticked");
  EXPECT_GT(warmth(at(one, tiles[0].first, tiles[0].second)), dimmed + 0.1) << "the ticked tile is not at full strength";
  EXPECT_LT(warmth(at(one, tiles[1].first, tiles[1].second)), dimmed + 0.05) << "an unticked tile is not dimmed";

  for (std::size_t i = 1; i < tiles.size(); ++i) x_->click(window_, tiles[i].first, tiles[i].second);
  ASSERT_TRUE(poll(
      [&] {
        fs::path p = poll_shot();
        for (auto [x, y] : tiles) {
          if (warmth(at(p, x, y)) < dimmed + 0.1) return false;
        }
        return true;
      },
      60000))
      << "not every tile came to full strength";
  shot("scan_ticked");

  // Clean all ten from the window; the plate loses its tiles as the folders go.
  auto all_gone = [&] {
    for (const fs::path& t : targets) {
      if (fs::exists(t)) return false;
    }
    return true;
  };
  ASSERT_TRUE(start_clean([&] {
    for (const fs::path& t : targets) {
      if (!fs::exists(t)) return true;
    }
    return !footer_yellow(clean_button());
  })) << "the clean did not start\n"
      << testing::read_file(log_);
  ASSERT_TRUE(poll(all_gone, 120000)) << "the targets were not removed\n" << testing::read_file(log_);
  still_shot("clean");
  ASSERT_TRUE(poll([&] { return footer_yellow(done_button()); }, 60000)) << "the done page did not come";
  still_shot("done");
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(fs::exists(home_ / "src" / ("web" + std::to_string(i)) / "package.json"));
}

TEST_P(MenuCleanTest, AStoppedRunLeavesTheUnstartedTargetsInPlace) {
  // The four largest targets are Rust toolchains, handed to a rustup that holds each one until
  // the test lets it go: the four removal workers hold them while the stop comes, so the six
  // node_modules folders after them are never started.
  testing::write_file(home_ / ".config/druvo/config.toml",
                      "scan_dirs = [\"" + (home_ / "src").string() +
                          "\"]\nmax_depth = 6\nscan_groups = [\"node_modules\", \"toolchains\"]\nmax_age_days = 30\n");
  fs::path rustup_home = home_ / ".rustup";
  testing::write_file(rustup_home / "settings.toml", "default_toolchain = \"stable-x86_64-unknown-linux-gnu\"\n");
  testing::write_bytes(rustup_home / "toolchains/stable-x86_64-unknown-linux-gnu/lib/librustc.so", 4096);
  // rustup as the cleaner calls it: "toolchain list" names what is installed, the default marked;
  // "toolchain uninstall -- NAME" says it has started, then waits for the go file before it
  // removes the toolchain. It waits five minutes at most, and not at all once the test's folder
  // is gone, so a failed test leaves nothing running.
  fs::path sync = home_ / "rustup-sync";
  fs::create_directories(sync);
  fs::path go = sync / "go";
  fs::path rustup = home_ / ".cargo/bin/rustup";
  const char* script = R"sh(case "$2" in
  list)
    for t in "$RUSTUP_HOME"/toolchains/*; do
      n="${t##*/}"
      if [ "$n" = stable-x86_64-unknown-linux-gnu ]; then echo "$n (default)"; else echo "$n"; fi
    done ;;
  uninstall)
    : > "$sync/started-$4"
    i=0
    while [ ! -e "$sync/go" ] && [ -d "$sync" ] && [ $i -lt 6000 ]; do
      /bin/sleep 0.05
      i=$((i + 1))
    done
    /bin/rm -rf "$RUSTUP_HOME/toolchains/$4" ;;
esac
)sh";
  testing::write_file(rustup, "#!/bin/sh\nsync='" + sync.string() + "'\n" + script);
  fs::permissions(rustup, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);

  std::vector<fs::path> toolchains, folders;
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < 4; ++i) {
    std::uint64_t bytes = std::uint64_t(12 - i) << 20;
    fs::path t = rustup_home / "toolchains" / ("1.7" + std::to_string(i) + ".0-x86_64-unknown-linux-gnu");
    testing::write_bytes(t / "lib/librustc_driver.so", bytes);
    toolchains.push_back(t);
    sizes.push_back(bytes);
  }
  std::vector<std::size_t> files;
  for (int i = 0; i < 6; ++i) {
    std::uint64_t bytes = std::uint64_t(6 - i) * 512 * 1024;
    folders.push_back(project(i, 8, bytes / 8));
    sizes.push_back(bytes);
    files.push_back(8);
  }
  env_.push_back("CARGO_HOME=" + (home_ / ".cargo").string());
  env_.push_back("RUSTUP_HOME=" + rustup_home.string());
  start();
  if (HasFatalFailure()) return;
  std::vector<std::pair<int, int>> tiles = tile_centres(sizes);
  ASSERT_TRUE(poll([&] { return map_drawn(tiles[4]); }, 120000)) << "no map after the scan";
  for (auto [x, y] : tiles) x_->click(window_, x, y);
  ASSERT_TRUE(poll([&] { return footer_yellow(clean_button()); }, 60000));

  // Clean; once the clean page is up, its stop button sits where the clean button was. The four
  // workers each hold a toolchain in rustup.
  auto started = [&] {
    std::size_t n = 0;
    for (const fs::path& t : toolchains) n += fs::exists(sync / ("started-" + t.filename().string()));
    return n;
  };
  ASSERT_TRUE(start_clean([&] { return started() > 0 || !footer_yellow(clean_button()); }))
      << "the clean did not start\n"
      << testing::read_file(log_);
  ASSERT_TRUE(poll([&] { return started() == toolchains.size(); }, 120000))
      << started() << " of the " << toolchains.size() << " toolchains were started\n"
      << testing::read_file(log_);
  ASSERT_TRUE(poll(
      [&] {
        auto c = mean_colour(poll_shot(), clean_button().first - 3, clean_button().second - 3, 7, 7);
        return c && !yellow(*c);
      },
      60000))
      << "the clean page did not come";

  // The stop button's title turns from "Stop after these 4 targets" to "Stopping after…" once the
  // stop is taken; only then are the workers let go. The pointer rests on the button first, so
  // that its hover look is in the picture before the click, and the change looked for is the
  // one that stays (not the look of the button while it is pressed).
  auto [stop_x, stop_y] = clean_button();
  x_->xdotool({"mousemove", "--window", window_, std::to_string(stop_x), std::to_string(stop_y)});
  Geometry title{16, stop_y - 12, 340, 24};
  fs::path running = x_->picture_path("window_running.png");
  ASSERT_TRUE(x_->wait_still(running, window_));
  std::optional<testing::GreyPixels> before = testing::grey_pixels(running, title);
  ASSERT_TRUE(before.has_value());
  x_->click(window_, stop_x, stop_y);
  std::optional<testing::GreyPixels> last;
  ASSERT_TRUE(poll(
      [&] {
        auto now = testing::grey_pixels(poll_shot(), title);
        bool taken = now && last && now->levels != before->levels && now->levels == last->levels;
        last = now;
        return taken;
      },
      60000))
      << "the stop button did not take the stop\n"
      << testing::read_file(log_);
  shot("stopping");
  testing::write_file(go, "");

  ASSERT_TRUE(poll([&] { return footer_yellow(done_button()); }, 120000)) << "the done page did not come\n"
                                                                            << testing::read_file(log_);
  fs::path done = still_shot("stopped");

  for (const fs::path& t : toolchains) EXPECT_FALSE(fs::exists(t)) << t << " was in hand and should be gone";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    EXPECT_EQ(files_under(folders[i]), files[i]) << folders[i] << " was never started and must be untouched";
  }
  // The done page: a row for the toolchains, then a highlighted row counting what stayed.
  int H = geometry_.h;
  Colour badge = at(done, 20, H - (H - 254 - 68 + 17), 2);  // left of the count
  Colour wash = appearance() == "dark" ? Colour{59 / 255.0, 39 / 255.0, 27 / 255.0} : Colour{246 / 255.0, 228 / 255.0, 216 / 255.0};
  EXPECT_NEAR(badge.r, wash.r, 0.06);
  EXPECT_NEAR(badge.g, wash.g, 0.06);
  EXPECT_NEAR(badge.b, wash.b, 0.06);
}

INSTANTIATE_TEST_SUITE_P(Palettes, MenuCleanTest, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace druvo
