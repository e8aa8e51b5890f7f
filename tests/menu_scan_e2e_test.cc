// The scan page of druvo_menu on a real X server (Xvfb, openbox, trayer): a temporary home with
// real build artifacts, the popover opened from the tray, one row ticked and cleaned through the
// popover, and the disk checked for exactly that removal; then the window opened with Ctrl+O,
// resized, hidden with Ctrl+W, and the popover opened again from the tray. Skipped, with a
// message, where the X tools or ImageMagick are missing; an X session that does not come up is a
// failure. Every wait polls with a generous limit: the program may run under a sanitizer.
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

const char* CACHE_TAG = "Signature: 8a477f597d28d172789f06886806bc55\n";

// Dates a whole tree `days` back: files, folders and the root.
void age_tree(const fs::path& root, int days) {
  std::int64_t when = std::int64_t(std::time(nullptr)) - std::int64_t(days) * 86400;
  std::vector<fs::path> all;
  for (const auto& e : fs::recursive_directory_iterator(root)) all.push_back(e.path());
  // Deepest first: setting a file's time never touches its folder's, but be explicit.
  for (auto it = all.rbegin(); it != all.rend(); ++it) testing::set_mtime(*it, when);
  testing::set_mtime(root, when);
}

// Polls `done` every 250 ms for at most `seconds`.
template <typename F>
bool eventually(F&& done, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return done();
}

class MenuScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto tool = XSession::missing_tool(true)) GTEST_SKIP() << *tool << " is not installed: no X server with a tray";
    if (auto tool = XSession::missing_picture_tool())
      GTEST_SKIP() << *tool << " is not installed: no pictures to read";
    projects();
    x_.emplace(home_.path(), XSession::Options{1024, 768, true, true});
    ASSERT_TRUE(x_->ready()) << x_->why_not();
  }

  void projects() {
    fs::path code = home_ / "code";
    // An old Cargo target (40 days untouched), a recent one, and a node_modules.
    testing::write_file(code / "alpha/Cargo.toml", "[package]\nname = \"alpha\"\n");
    testing::write_file(code / "alpha/target/CACHEDIR.TAG", CACHE_TAG);
    testing::write_bytes(code / "alpha/target/debug/alpha", 3'000'000);
    age_tree(code / "alpha/target", 40);
    testing::write_file(code / "beta/Cargo.toml", "[package]\nname = \"beta\"\n");
    testing::write_file(code / "beta/target/CACHEDIR.TAG", CACHE_TAG);
    testing::write_bytes(code / "beta/target/debug/beta", 2'000'000);
    testing::write_file(code / "web/package.json", "{\"name\": \"web\"}");
    testing::write_bytes(code / "web/node_modules/left-pad/index.js", 500'000);
    // Only the temporary home is scanned, only for the groups that live under it.
    testing::write_file(home_ / ".config/druvo/config.toml",
                        "scan_dirs = [\"" + code.string() +
                            "\"]\nmax_depth = 6\nmax_age_days = 7\nscan_groups = [\"rust\", \"node_modules\"]\n");
  }

  std::vector<std::string> env() const {
    std::vector<std::string> e = x_->env();
    std::string h = home_.path().string();
    e.push_back("CARGO_HOME=" + h + "/.cargo");
    e.push_back("RUSTUP_HOME=" + h + "/.rustup");
    e.push_back("DRUVO_APPEARANCE=light");
    return e;
  }

  std::string log() const { return testing::read_file(home_ / "druvo_menu.log"); }

  // The darkest grey in a 20-point square of the popover centred at (x, y); nothing (and a test
  // failure) when no picture could be taken or read.
  std::optional<double> darkest_at(const std::string& window, int x, int y) const {
    fs::path shot = x_->picture_path("menu_scan_popover.png");
    if (!x_->screenshot(shot, window)) return std::nullopt;
    auto grey = testing::grey_range(shot, {x - 10, y - 10, 20, 20});
    if (!grey) return std::nullopt;
    return grey->darkest;
  }

  TempDir home_{"menu-scan-home"};
  std::optional<XSession> x_;
};

TEST_F(MenuScanTest, CleansTheTickedRowThenWindowAndPopoverTakeTurns) {
  Child menu({DRUVO_MENU_BIN}, env(), home_ / "druvo_menu.log");
  ASSERT_TRUE(menu.running());
  std::vector<std::string> icons = x_->wait_for_classname("druvo_menu");
  ASSERT_EQ(icons.size(), 1u) << log();

  x_->click(icons[0], 8, 8, 1);
  std::vector<std::string> popover = x_->wait_for_window("^Druvo Popover$", 120000);
  ASSERT_EQ(popover.size(), 1u) << "a left click must open the popover\n" << log();

  // The popover folds each group to its old rows: the Rust group shows alpha's target alone, in
  // the first row under the 125-point header and the 33-point group header. Its check box is
  // 15 points square, 9.5 above the row's bottom, 16 from the left.
  const int box_x = 16 + 7;
  const int box_y = 125 + 33 + 34 - 9 - 8;
  bool unreadable = false;
  bool row_shown = eventually(
      [&] {
        auto d = darkest_at(popover[0], box_x, box_y);
        unreadable = !d;
        return unreadable || *d < 0.88;  // the box's border is drawn: the row is there
      },
      120);
  testing::keep_picture(x_->picture_path("menu_scan_popover.png"), "menu_scan_popover.png");
  ASSERT_FALSE(unreadable) << "no picture of the popover to read";
  ASSERT_TRUE(row_shown)
      << "the first row never appeared (last picture: menu_scan_popover.png in the test output)\n"
      << log();
  // The tick makes the footer grow by 51 points to hold the clean button.
  const int before = x_->geometry_of(popover[0]).h;
  x_->click(popover[0], box_x, box_y, 1);
  int ticked = 0;
  ASSERT_TRUE(eventually(
      [&] {
        ticked = x_->geometry_of(popover[0]).h;
        return ticked == before + 51;
      },
      60))
      << "the tick did not grow the footer (" << before << " to " << ticked << ")\n" << log();

  // The clean button spans the footer, 48 points above the bottom, 34 high. While sizes are still
  // being measured it is disabled; once it starts the clean the page changes (and with it the
  // popover's height), so it is clicked only while the ticked scan page is shown.
  ASSERT_TRUE(eventually(
      [&] {
        if (log().find("Cleaned ") != std::string::npos) return true;
        testing::Geometry g = x_->geometry_of(popover[0]);
        if (g.h == ticked) x_->click(popover[0], g.w / 2, g.h - 48 - 17, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return log().find("Cleaned ") != std::string::npos;
      },
      180))
      << "the clean never ran\n" << log();

  fs::path code = home_ / "code";
  ASSERT_TRUE(eventually([&] { return !fs::exists(code / "alpha/target"); }, 60)) << log();
  EXPECT_TRUE(fs::exists(code / "alpha/Cargo.toml"));
  EXPECT_TRUE(fs::exists(code / "beta/target/debug/beta"));
  EXPECT_TRUE(fs::exists(code / "web/node_modules/left-pad/index.js"));
  EXPECT_EQ(log().find("Could not clean"), std::string::npos) << log();

  // Ctrl+O opens the window, which replaces the popover.
  x_->xdotool({"windowactivate", "--sync", popover[0]});
  x_->key("ctrl+o");
  std::vector<std::string> window = x_->wait_for_window("^Druvo$", 60000);
  ASSERT_EQ(window.size(), 1u) << "Ctrl+O must open the window\n" << log();
  EXPECT_TRUE(x_->wait_gone("^Druvo Popover$", 60000));
  testing::Geometry g = x_->geometry_of(window[0]);
  EXPECT_GE(g.w, 960);
  EXPECT_GE(g.h, 640);
  x_->kept_shot("menu_scan_window.png", window[0]);

  // Resized larger it follows; smaller than 820 × 580 it cannot be.
  x_->xdotool({"windowsize", "--sync", window[0], "1000", "700"});
  EXPECT_TRUE(eventually([&] { return x_->geometry_of(window[0]).w == 1000; }, 30));
  // The window manager answers the request with the nearest size the window allows: the window
  // changes size, to no less than its minimum.
  x_->xdotool({"windowsize", window[0], "500", "400"});
  EXPECT_TRUE(eventually(
      [&] {
        g = x_->geometry_of(window[0]);
        return g.w != 1000 || g.h != 700;
      },
      60))
      << "the window did not answer the request to shrink";
  EXPECT_GE(g.w, 820);
  EXPECT_GE(g.h, 580);

  // Ctrl+W hides it; the window is kept, not closed.
  x_->xdotool({"windowactivate", "--sync", window[0]});
  x_->key("ctrl+w");
  ASSERT_TRUE(x_->wait_gone("^Druvo$", 60000)) << "Ctrl+W must hide the window\n" << log();
  EXPECT_TRUE(menu.running());
  EXPECT_FALSE(menu.wait_exit(0).has_value()) << "hiding the window must not end the program";

  // The tray item opens the popover again, on the page the window showed.
  x_->click(icons[0], 8, 8, 1);
  EXPECT_EQ(x_->wait_for_window("^Druvo Popover$", 60000).size(), 1u) << log();
}

}  // namespace
}  // namespace druvo
