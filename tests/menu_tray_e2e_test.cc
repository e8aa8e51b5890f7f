// druvo_menu on a real X server: Xvfb with an XEmbed tray (trayer) and a window manager
// (openbox). The tray item appears with its glyph, a right click opens the status menu and
// "Quit Druvo" ends the program. A screenshot of the screen is left in the build's test-output
// folder (menu_tray.png). Skipped, with a message, where the X tools are missing or no X server starts.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/output.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::output_path;
using testing::run_process;
using testing::TempDir;

bool installed(const char* program) { return access(program, X_OK) == 0; }

// A child process started by the test; stopped (SIGTERM, then reaped) when the object goes.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keep_fd = -1,
        const fs::path& log = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    (void)keep_fd;  // inherited: opened without close-on-exec by the caller
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)) {}
  Child& operator=(Child&& o) noexcept {
    stop();
    pid_ = std::exchange(o.pid_, -1);
    return *this;
  }
  ~Child() { stop(); }

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

  // Waits for the child to end by itself, at most `ms`; its exit status, or nothing.
  std::optional<int> wait_exit(int ms) {
    if (pid_ <= 0) return std::nullopt;
    int fd = int(syscall(SYS_pidfd_open, pid_, 0));
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      int ready = poll(&p, 1, ms);
      close(fd);
      if (ready <= 0) return std::nullopt;
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class MenuTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/trayer", "/usr/bin/xdotool", "/usr/bin/timeout"}) {
      if (!installed(tool)) GTEST_SKIP() << tool << " is not installed: no X server with a tray to test in";
    }
    // Xvfb picks a free display and writes its number to the pipe once it accepts clients.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = Child({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                   "-nolisten", "tcp"},
                  base_env(), fds[1], home_ / "xvfb.log");
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) GTEST_SKIP() << "Xvfb did not start: " << testing::read_file(home_ / "xvfb.log");
    display_ = ":" + number;
    if (installed("/usr/bin/openbox")) openbox_ = Child({"/usr/bin/openbox"}, x_env());
    trayer_ = Child({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                     "28", "--transparent", "false", "--tint", "0xe6e9ed", "--SetDockType", "true"},
                    x_env());
    ASSERT_TRUE(!xdotool({"search", "--sync", "--class", "trayer"}).empty()) << "the tray did not come up";
  }

  std::vector<std::string> base_env() const {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home_.path().string(), "LANG=C.UTF-8"};
    return env;
  }
  std::vector<std::string> x_env() const {
    auto env = base_env();
    env.push_back("DISPLAY=" + display_);
    // No session bus: the item goes to the XEmbed tray, never to a desktop of the machine.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_RUNTIME_DIR=" + home_.path().string());
    return env;
  }

  // Runs xdotool with a 20-second limit; its output, split into lines.
  std::vector<std::string> xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/timeout", "20", "/usr/bin/xdotool"});
    auto env = x_env();
    auto out = run_process(args, env);
    std::vector<std::string> lines;
    std::string cur;
    for (char c : out.out) {
      if (c == '\n') {
        if (!cur.empty()) lines.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
  }

  struct Geometry {
    int x = -1, y = -1, w = 0, h = 0;
  };
  Geometry geometry_of(const std::string& window) {
    Geometry g;
    for (const std::string& line : xdotool({"getwindowgeometry", "--shell", window})) {
      if (line.rfind("X=", 0) == 0) g.x = std::stoi(line.substr(2));
      if (line.rfind("Y=", 0) == 0) g.y = std::stoi(line.substr(2));
      if (line.rfind("WIDTH=", 0) == 0) g.w = std::stoi(line.substr(6));
      if (line.rfind("HEIGHT=", 0) == 0) g.h = std::stoi(line.substr(7));
    }
    return g;
  }

  // Asks the X server until no visible window has this name (the program closes it
  // asynchronously); false when it is still there after many asks.
  bool gone(const std::string& name) {
    for (int i = 0; i < 400; ++i) {
      if (xdotool({"search", "--onlyvisible", "--name", name}).empty()) return true;
    }
    return false;
  }

  TempDir home_{"menu-home"};
  std::string display_;
  Child xvfb_;
  Child openbox_;
  Child trayer_;
};

TEST_F(MenuTrayTest, ShowsItsTrayItemAndQuitsFromTheMenu) {
  Child menu({DRUVO_MENU_BIN}, x_env(), -1, home_ / "druvo_menu.log");
  ASSERT_TRUE(menu.running());

  // The tray item: a small window of the program's class, embedded at the top right.
  std::vector<std::string> icons = xdotool({"search", "--sync", "--onlyvisible", "--classname", "druvo_menu"});
  ASSERT_EQ(icons.size(), 1u) << testing::read_file(home_ / "druvo_menu.log");
  auto [x, y, w, h] = geometry_of(icons[0]);
  EXPECT_GT(x, 600) << "the item sits in the tray at the top right";
  EXPECT_LT(y, 28);
  EXPECT_GE(w, 16);
  EXPECT_GE(h, 16);

  // A picture of the screen, and a check that the glyph is drawn: dark strokes on the light tray.
  if (installed("/usr/bin/import") && installed("/usr/bin/convert")) {
    auto env = x_env();
    std::string picture = output_path("menu_tray.png").string();
    auto shot = run_process({"/usr/bin/import", "-window", "root", picture}, env);
    EXPECT_EQ(shot.status, 0) << shot.err;
    std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
    auto darkest = run_process({"/usr/bin/convert", picture, "-crop", crop, "+repage", "-colorspace", "Gray",
                                "-format", "%[fx:minima]", "info:"},
                               env);
    ASSERT_EQ(darkest.status, 0) << darkest.err;
    EXPECT_LT(std::stod(darkest.out), 0.3) << "no glyph strokes in the tray item";
  }

  // A left click opens the popover under the item; Escape closes it again.
  xdotool({"mousemove", "--window", icons[0], "8", "8", "click", "1"});
  std::vector<std::string> popover = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Druvo Popover$"});
  ASSERT_EQ(popover.size(), 1u) << "a left click must open the popover";
  xdotool({"key", "Escape"});
  ASSERT_TRUE(gone("^Druvo Popover$")) << "Escape must close the popover";

  // A right click opens the status menu; a click on its last item, "Quit Druvo", quits.
  xdotool({"mousemove", "--window", icons[0], "8", "8", "click", "3"});
  std::vector<std::string> menus = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Druvo Menu$"});
  ASSERT_EQ(menus.size(), 1u) << "a right click must open the status menu";
  Geometry m = geometry_of(menus[0]);
  ASSERT_GT(m.h, 30);
  xdotool({"mousemove", "--window", menus[0], "20", std::to_string(m.h - 12), "click", "1"});
  std::optional<int> status = menu.wait_exit(20000);
  ASSERT_TRUE(status.has_value()) << "druvo_menu did not quit";
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace druvo
