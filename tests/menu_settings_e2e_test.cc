// The settings page of druvo_menu on a real X server (Xvfb, openbox, trayer), driven with the
// pointer and keyboard as a user would: every change lands in config.toml, and `druvo scan` run
// afterwards honours it. Positions inside the popover are the page's own layout: rows counted
// from the top of the body right after the page opens, and from its bottom once it is scrolled
// all the way down. Skipped, with a message, where the X tools or ImageMagick are missing; an X
// session that does not come up is a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::TempDir;
using testing::XSession;

const char* CACHE_TAG = "Signature: 8a477f597d28d172789f06886806bc55\n";
constexpr const char* POPOVER = "^Druvo Popover$";

// Polls `done` every 50 ms for up to `ms`; the program under test may run under a sanitizer.
bool eventually(const std::function<bool()>& done, int ms = 60000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void rust_project(const fs::path& dir, const std::string& name, std::uint64_t bytes) {
  testing::write_file(dir / "Cargo.toml", "[package]\nname = \"" + name + "\"\n");
  testing::write_file(dir / "target/CACHEDIR.TAG", CACHE_TAG);
  testing::write_bytes(dir / "target/debug" / name, bytes);
}

class MenuSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto tool = XSession::missing_tool(true)) GTEST_SKIP() << *tool << " is not installed: no X server with a tray";
    if (auto tool = XSession::missing_picture_tool())
      GTEST_SKIP() << *tool << " is not installed: no pictures to take";
    rust_project(home_ / "src/rusty", "rusty", 300000);
    testing::write_file(home_ / "src/web/package.json", "{\"name\": \"web\"}");
    testing::write_bytes(home_ / "src/web/node_modules/left-pad/index.js", 50000);
    rust_project(home_ / "extra/proj", "proj", 100000);
    testing::write_file(config_file(), "scan_dirs = [\"" + (home_ / "src").string() +
                                           "\"]\nscan_groups = [\"rust\", \"node_modules\"]\nmax_depth = 8\n"
                                           "max_age_days = 7\nauto_clean_hours = 0\n");
    x_.emplace(home_.path(), XSession::Options{800, 900, true, true});
    ASSERT_TRUE(x_->ready()) << x_->why_not();
  }

  fs::path config_file() const { return home_ / ".config/druvo/config.toml"; }
  fs::path autostart_file() const { return home_ / ".config/autostart/com.druvo.app.desktop"; }

  std::optional<Config> config_on_disk() const {
    std::error_code ec;
    if (!fs::exists(config_file(), ec)) return std::nullopt;
    return parse_config(testing::read_file(config_file()), Config{});
  }

  std::string log() const { return testing::read_file(home_ / "druvo_menu.log"); }

  // The popover's window, opening it from the tray item when it is not shown.
  std::string popover() {
    std::vector<std::string> shown = x_->xdotool({"search", "--onlyvisible", "--name", POPOVER});
    if (!shown.empty()) return shown[0];
    x_->click(item_, 8, 8, 1);
    shown = x_->wait_for_window(POPOVER, 60000);
    return shown.empty() ? std::string() : shown[0];
  }

  int popover_height() {
    std::string p = popover();
    return p.empty() ? -1 : x_->geometry_of(p).h;
  }

  // Scrolls the settings body to its end with the wheel.
  void scroll_to_bottom(const std::string& window) {
    x_->xdotool({"mousemove", "--window", window, "190", "300"});
    x_->xdotool({"click", "--repeat", "60", "--delay", "5", "5"});
  }

  // Starts the program and opens its settings page in the popover; the popover's window.
  std::string open_settings(Child& menu) {
    menu = Child({DRUVO_MENU_BIN}, x_->env(), home_ / "druvo_menu.log");
    std::vector<std::string> icons = x_->wait_for_classname("druvo_menu");
    if (icons.size() != 1u) {
      std::string found;
      for (const std::string& w : icons) {
        testing::Geometry g = x_->geometry_of(w);
        found += " " + w + " (" + std::to_string(g.w) + "×" + std::to_string(g.h) + " at " + std::to_string(g.x) +
                 "," + std::to_string(g.y) + ")";
      }
      ADD_FAILURE() << "not one tray item but " << icons.size() << ":" << found;
      return {};
    }
    item_ = icons[0];
    // The popover, then its Settings button at the right of the footer. The scan page may be
    // rebuilt while its first scan ends, so a click that lands on an old layout is tried again.
    bool on_settings = eventually(
        [&] {
          std::string p = popover();
          if (p.empty()) return false;
          int h = x_->geometry_of(p).h;
          if (h == 540) return true;
          x_->click(p, 297, h - 24, 1);
          return eventually([&] { return popover_height() == 540; }, 3000);
        },
        120000);
    return on_settings ? popover() : std::string();
  }

  TempDir home_{"menu-settings"};
  std::optional<XSession> x_;
  std::string item_;
};

TEST_F(MenuSettingsTest, EverySettingChangedFromThePageLandsInTheConfigurationFile) {
  Child menu({DRUVO_MENU_BIN}, x_->env(), home_ / "druvo_menu.log");
  std::vector<std::string> icons = x_->wait_for_classname("druvo_menu");
  ASSERT_EQ(icons.size(), 1u) << log();
  item_ = icons[0];

  // The popover, then its Settings button at the right of the footer. The scan page may be
  // rebuilt while its first scan ends, so a click that lands on an old layout is tried again.
  bool on_settings = eventually(
      [&] {
        std::string p = popover();
        if (p.empty()) return false;
        int h = x_->geometry_of(p).h;
        if (h == 540) return true;
        x_->click(p, 297, h - 24, 1);
        return eventually([&] { return popover_height() == 540; }, 3000);
      },
      120000);
  ASSERT_TRUE(on_settings) << "the settings page is 540 points high in the popover\n" << log();
  std::string p = popover();

  // From the top: the node_modules row of WHAT TO SCAN, then the depth list and its "6 levels".
  x_->click(p, 200, 368, 1);
  ASSERT_TRUE(eventually([&] {
    auto c = config_on_disk();
    return c && !c->scans(ArtifactGroup::NodeModules);
  })) << "the node_modules switch did not reach config.toml\n" << log();
  x_->click(p, 200, 150, 1);
  ASSERT_TRUE(eventually([&] { return popover_height() == 660; })) << "the depth list did not open";
  x_->click(p, 100, 219, 1);
  ASSERT_TRUE(eventually([&] {
    auto c = config_on_disk();
    return c && c->max_depth == 6;
  })) << "choosing 6 levels did not reach config.toml\n" << log();
  ASSERT_TRUE(eventually([&] { return popover_height() == 540; })) << "the depth list stays open";

  // From the bottom (ROOTS, EXCLUDED and APPLICATION lie below it): the keep-days slider's knob
  // (7 of 30 days) dragged to its right end. A press that misses the knob moves it one day;
  // clicks at the right end then finish the way.
  p = popover();
  scroll_to_bottom(p);
  x_->xdotool({"mousemove", "--window", p, "102", "186"});
  x_->xdotool({"mousedown", "1"});
  for (const char* x : {"150", "250", "350", "379"}) x_->xdotool({"mousemove", "--window", p, x, "186"});
  x_->xdotool({"mouseup", "1"});
  auto keep_days_30 = [&] {
    auto c = config_on_disk();
    return c && c->max_age_days == 30;
  };
  bool at_30 = eventually(keep_days_30, 5000);
  for (int i = 0; i < 35 && !at_30; ++i) {
    scroll_to_bottom(p);
    x_->click(p, 362, 186, 1);
    at_30 = eventually(keep_days_30, 1500);
  }
  ASSERT_TRUE(at_30) << "the keep-days slider did not reach 30\n" << log();

  // "Add folder…" opens the folder picker; the folder's path is typed into it.
  scroll_to_bottom(p);
  x_->click(p, 60, 317, 1);
  std::vector<std::string> dialog = x_->wait_for_window("^Choose a folder for Druvo to scan$", 60000);
  ASSERT_EQ(dialog.size(), 1u) << "no folder picker\n" << log();
  fs::path extra = home_ / "extra";
  x_->xdotool({"windowactivate", "--sync", dialog[0]});
  x_->xdotool({"key", "--window", dialog[0], "ctrl+a"});
  x_->xdotool({"type", "--delay", "10", extra.string()});
  // Return accepts; a completion list may take the first one.
  bool added = eventually(
      [&] {
        if (!x_->xdotool({"search", "--onlyvisible", "--name", "^Choose a folder for Druvo to scan$"}).empty())
          x_->key("Return");
        return eventually(
            [&] {
              auto c = config_on_disk();
              return c && c->scan_dirs.size() == 2;
            },
            2000);
      },
      60000);
  ASSERT_TRUE(added) << "the chosen folder was not added\n" << log();
  ASSERT_TRUE(x_->wait_gone("^Choose a folder for Druvo to scan$"));

  Config expected;
  expected.scan_dirs = {home_ / "src", extra};
  expected.scan_groups = {"rust"};
  expected.max_depth = 6;
  expected.max_age_days = 30;
  expected.auto_clean_hours = 0;
  EXPECT_EQ(config_on_disk(), expected) << testing::read_file(config_file());

  // The command-line program reads the same file: the new root is scanned, node_modules is not.
  std::string h = home_.path().string();
  testing::ProcessOutput scan =
      testing::run_process({DRUVO_BIN, "scan"}, {"HOME=" + h, "CARGO_HOME=" + h + "/.cargo", "RUSTUP_HOME=" + h + "/.rustup",
                                                      "DRUVO_TMP_DIR=" + h + "/tmp"});
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.out.find((extra / "proj/target").string()), std::string::npos) << scan.out;
  EXPECT_NE(scan.out.find((home_ / "src/rusty/target").string()), std::string::npos) << scan.out;
  EXPECT_EQ(scan.out.find("node_modules"), std::string::npos) << scan.out;

  // The new root's ✕ (the last line of ROOTS) removes it again.
  p = popover();
  scroll_to_bottom(p);
  x_->click(p, 348, 284, 1);
  ASSERT_TRUE(eventually([&] {
    auto c = config_on_disk();
    return c && c->scan_dirs == std::vector<fs::path>{home_ / "src"};
  })) << "the root was not removed\n" << log();

  // "Launch at login" writes the autostart entry, and a second click removes it.
  for (bool on : {true, false}) {
    p = popover();
    scroll_to_bottom(p);
    x_->click(p, 200, 467, 1);
    ASSERT_TRUE(eventually([&] { return fs::exists(autostart_file()) == on; }))
        << "autostart entry " << (on ? "not written" : "not removed") << "\n" << log();
  }

  // Back returns to the scan page, whose footer has the Settings button again.
  p = popover();
  x_->click(p, 50, 518, 1);
  ASSERT_TRUE(eventually([&] { return popover_height() != 540; })) << "Back did not leave the settings page";
  int h_scan = popover_height();
  x_->click(popover(), 297, h_scan - 24, 1);
  EXPECT_TRUE(eventually([&] { return popover_height() == 540; })) << "the scan page has no Settings button";

  x_->kept_shot("menu_settings.png", popover());
  EXPECT_TRUE(menu.running()) << log();
}

// Scrolling the page with the wheel, down and up again, passes every control under the pointer,
// the keep-days slider among them: nothing is changed. To know that whatever the wheel might have
// changed has been saved, a switch is then flipped off and on again by hand: the file must show
// that flip and nothing else, and end with every byte it had.
TEST_F(MenuSettingsTest, WheelScrollingOverThePageChangesNoSetting) {
  // The file as the program writes it, so that its own writes can be compared byte for byte.
  std::optional<Config> original = parse_config(testing::read_file(config_file()), Config{});
  ASSERT_TRUE(original.has_value());
  std::optional<std::string> canonical = render_config(*original);
  ASSERT_TRUE(canonical.has_value());
  testing::write_file(config_file(), *canonical);
  Config flipped = *original;
  flipped.menu_bar_size = !flipped.menu_bar_size;
  std::optional<std::string> flipped_text = render_config(flipped);
  ASSERT_TRUE(flipped_text.has_value());

  Child menu;
  std::string p = open_settings(menu);
  ASSERT_FALSE(p.empty()) << "the settings page is 540 points high in the popover\n" << log();
  std::string before = testing::read_file(config_file());
  ASSERT_EQ(before, *canonical) << "opening the page changed the file\n" << log();
  fs::path top = x_->picture_path("menu_settings_wheel_top.png");
  fs::path bottom = x_->picture_path("menu_settings_wheel_bottom.png");
  ASSERT_TRUE(x_->wait_still(top, p));
  // Down and up along the slider's track, one notch at a time, then in bursts.
  for (const char* x : {"190", "60", "330"}) {
    x_->xdotool({"mousemove", "--window", p, x, "260"});
    x_->xdotool({"click", "--repeat", "25", "--delay", "40", "5"});
    x_->xdotool({"click", "--repeat", "25", "--delay", "40", "4"});
  }
  x_->xdotool({"click", "--repeat", "60", "--delay", "5", "5"});
  // The page at its end once the program has caught up with the wheel.
  std::string top_picture = testing::read_file(top);
  bool scrolled = eventually(
      [&] { return x_->wait_still(bottom, p) && testing::read_file(bottom) != top_picture; }, 60000);
  testing::keep_picture(top, "menu_settings_wheel_top.png");
  testing::keep_picture(bottom, "menu_settings_wheel_bottom.png");
  // At the end of the page the slider's track lies under (190, 186): a turn down there has nothing
  // left to scroll, and the turns up start right over the slider.
  x_->xdotool({"mousemove", "--window", p, "190", "186"});
  x_->xdotool({"click", "5"});
  x_->xdotool({"click", "--repeat", "60", "--delay", "5", "4"});

  // Back at the top: "Show size in panel", flipped off and on. The program handles the clicks after
  // the wheel's turns, and anything a turn had sent to be saved before the first click's change
  // is written (or with it): a turn that changed a setting shows in the file.
  for (const std::string* expected : {&*flipped_text, &*canonical}) {
    std::string was = testing::read_file(config_file());
    x_->click(p, 200, 197, 1);
    ASSERT_TRUE(eventually([&] { return testing::read_file(config_file()) != was; }))
        << "the switch did not reach config.toml\n"
        << log();
    EXPECT_EQ(testing::read_file(config_file()), *expected) << "something besides the switch changed\n"
                                                            << log();
  }
  EXPECT_EQ(testing::read_file(config_file()), before) << log();
  EXPECT_TRUE(scrolled) << "the wheel did not scroll the page";
  EXPECT_NE(testing::read_file(top), testing::read_file(bottom)) << "the wheel did not scroll the page";
  EXPECT_EQ(popover_height(), 540) << "the settings page is still shown";
  EXPECT_TRUE(menu.running()) << log();
}

}  // namespace
}  // namespace druvo
