// A private X desktop for end-to-end tests of the tray application: an Xvfb server on a display
// it picks itself, a window manager (openbox) and, when asked, an XEmbed tray (trayer) along the
// top edge or a StatusNotifierItem host (xfce4-panel with its Status Tray plugin, in a private
// D-Bus session, configured from the temporary home); xdotool to find windows, move the pointer,
// click and type; import to take pictures. Every child process is stopped when the session goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace druvo::testing {

namespace fs = std::filesystem;

// A child process started by a test; stopped (SIGTERM, then reaped) when the object goes.
// Standard input is /dev/null; standard output and error go to `log`.
class Child {
 public:
  Child() = default;
  // `own_group`: the child leads a process group of its own, and stopping it stops the whole
  // group (a launcher and everything it started).
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const fs::path& log = "/dev/null", bool own_group = false);
  Child(Child&& o) noexcept;
  Child& operator=(Child&& o) noexcept;
  ~Child();

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  // Waits for the child to end by itself, at most `ms`; its exit status (128 + signal when it
  // was killed), or nothing when it is still running.
  std::optional<int> wait_exit(int ms);
  void stop();

 private:
  pid_t pid_ = -1;
  bool group_ = false;
};

// The folder beside the test programs where tests leave pictures for people to look at:
// `<build>/test-output`, made on first use. Never the source tree or the working folder. Tests
// never read pictures back from it: another test may be writing one of the same name.
fs::path output_dir();

// Copies a picture into output_dir() as `name` for people to look at. The copy takes the old
// one's place in one step, so nobody ever sees half a picture; a copy that fails fails the test.
void keep_picture(const fs::path& picture, const std::string& name);

struct Geometry {
  int x = -1, y = -1, w = 0, h = 0;
};

class XSession {
 public:
  struct Options {
    int width = 800;
    int height = 600;
    bool window_manager = true;
    bool xembed_tray = true;  // trayer at the top right, 28 pixels high
    // xfce4-panel along the top edge, PANEL_HEIGHT pixels high, with only the Status Tray plugin,
    // in a D-Bus session of its own that `env()` then hands to the programs under test.
    bool status_notifier_host = false;
    bool dark_panel = true;  // the panel's solid background: PANEL_DARK or PANEL_LIGHT
    // trayer's background, 0xRRGGBB (an opaque tint); nothing for trayer's own.
    std::optional<int> tray_colour;
    // Pixels the window manager keeps free along the top and bottom edge, as panels there would
    // (the available area, _NET_WORKAREA, leaves them out).
    int reserved_top = 0;
    int reserved_bottom = 0;
  };
  static constexpr int PANEL_HEIGHT = 28;
  // The panel backgrounds, 0-255 sRGB.
  static constexpr int PANEL_DARK[3] = {41, 43, 48};
  static constexpr int PANEL_LIGHT[3] = {232, 232, 232};
  // How long the server, the window manager, the tray and the panel each get to come up: a
  // sanitizer build on a loaded machine starts slowly.
  static constexpr int START_SECONDS = 120;
  // `home` is the temporary home every child gets (HOME, XDG_RUNTIME_DIR). After construction,
  // `ready()` tells whether the server, the window manager and the tray or panel asked for came
  // up; `why_not()` says why not, with their logs. Only a missing program (`missing_tool`) is a
  // reason to skip a test: a session that did not come up is a failure.
  XSession(const fs::path& home, Options options);
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // Whether the programs the session needs are installed (Xvfb, xdotool, timeout, and trayer
  // or xfce4-panel with dbus-run-session when a tray is asked for); the first missing one
  // otherwise.
  static std::optional<std::string> missing_tool(bool xembed_tray, bool status_notifier_host = false);
  // Whether ImageMagick's import (pictures) and convert (reading them) are installed; the first
  // missing one otherwise. A test that takes pictures skips without them.
  static std::optional<std::string> missing_picture_tool();

  bool ready() const { return ready_; }
  const std::string& why_not() const { return why_not_; }
  const std::string& display() const { return display_; }

  // The environment of a program on this display: PATH, HOME, LANG, DISPLAY, the xcb platform, and
  // the session's own D-Bus session when it has a StatusNotifierItem host, else no session bus
  // (so a tray item goes to the XEmbed tray, never to a desktop of the machine).
  std::vector<std::string> env() const;
  const std::string& bus_address() const { return bus_address_; }

  // Runs dbus-send (with --print-reply) on the session's bus, 20-second limit; its output.
  std::string dbus_send(std::vector<std::string> args) const;

  // Runs xdotool with a 20-second limit; its output split into non-empty lines. (Waiting for a
  // window of the program under test takes longer under a sanitizer: `wait_for_window` and
  // `wait_for_classname` poll instead of `search --sync`.)
  std::vector<std::string> xdotool(std::vector<std::string> args) const;
  Geometry geometry_of(const std::string& window) const;
  // The visible windows whose name matches the regular expression, each once, waiting up to `ms`
  // for one.
  std::vector<std::string> wait_for_window(const std::string& name_regex, int ms = 60000) const;
  // The visible windows whose class name (the program's, e.g. its tray item) matches the regular
  // expression, each once, waiting up to `ms` for one.
  std::vector<std::string> wait_for_classname(const std::string& regex, int ms = 120000) const;
  // Polls until no visible window has this name; false when one is still there after `ms`.
  bool wait_gone(const std::string& name_regex, int ms = 60000) const;
  // Moves the pointer to (x, y) inside the window and clicks `button` there.
  void click(const std::string& window, int x, int y, int button = 1) const;
  // The same at a point of the screen.
  void click_at(int x, int y, int button = 1) const;
  // Types keys (xdotool key syntax, e.g. "ctrl+o", "Escape").
  void key(const std::string& keys) const;
  // Where a picture the test reads back goes: a folder of this session's temporary home, which
  // no other test writes into.
  fs::path picture_path(const std::string& name) const;
  // A picture of the whole screen, or of one window, written to `path`. False when none could be
  // taken, and then the test has failed already, with import's own message.
  bool screenshot(const fs::path& path, const std::optional<std::string>& window = std::nullopt) const;
  // Takes pictures into `path` until two in a row are the same, byte for byte: whatever was
  // being drawn or moved has come to rest. False (and a test failure) when the pictures still
  // change after `ms`, or one could not be taken.
  bool wait_still(const fs::path& path, const std::optional<std::string>& window = std::nullopt,
                  int ms = 60000) const;
  // A picture named `name`, taken into picture_path(name) (once it has come to rest when `still`),
  // and kept under the same name for people to look at; its path. A picture that could not be
  // taken has failed the test.
  fs::path kept_shot(const std::string& name, const std::optional<std::string>& window = std::nullopt,
                     bool still = false) const;

 private:
  bool start_panel(bool dark);
  bool wait_for_window_manager();
  bool wait_for_tray();
  std::string server_text();

  fs::path home_;
  std::string display_;
  bool ready_ = false;
  std::string why_not_;
  Child xvfb_;
  Child window_manager_;
  Child tray_;
  std::string bus_address_;
};

// Gives `home` a project (Projects/web, with a package.json) whose node_modules takes `bytes` on
// disk, allocated without being written, so that the tray has a total to show.
struct Allocation {
  bool ok = false;
  // The file system cannot allocate without writing (fallocate is not supported) or would hold
  // the bytes in memory (tmpfs): no fault of the test or of the machine, but no total to show.
  bool unsupported = false;
  std::string why_not;  // what failed, when it did
};
Allocation add_allocated_project(const fs::path& home, std::uint64_t bytes);

// The darkest and lightest grey level (0 to 1) of a region of a picture; nothing when ImageMagick
// could not read it, and then the test has failed already, with convert's own message.
struct GreyRange {
  double darkest = 0;
  double lightest = 0;
};
std::optional<GreyRange> grey_range(const fs::path& picture, const Geometry& region);

// The mean colour of a region of a picture, 0 to 1 a channel; nothing when ImageMagick could not
// read it, and then the test has failed already, with convert's own message.
struct Colour {
  double r = 0, g = 0, b = 0;
};
std::optional<Colour> mean_colour(const fs::path& picture, const Geometry& region);

// The grey levels (0 to 255, row by row) of a region of a picture; nothing when ImageMagick could
// not read it, and then the test has failed already, with convert's own message.
struct GreyPixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> levels;
  int at(int x, int y) const { return levels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};
std::optional<GreyPixels> grey_pixels(const fs::path& picture, const Geometry& region);

}  // namespace druvo::testing
