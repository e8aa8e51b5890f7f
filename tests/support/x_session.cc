#include "tests/support/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "tests/support/temp_dir.h"

namespace druvo::testing {
namespace {

bool installed(const std::string& program) { return access(program.c_str(), X_OK) == 0; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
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

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  if (argv.empty() || posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
}

Child::Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)) {}

Child& Child::operator=(Child&& o) noexcept {
  stop();
  pid_ = std::exchange(o.pid_, -1);
  return *this;
}

Child::~Child() { stop(); }

std::optional<int> Child::wait_exit(int ms) {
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

void Child::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

fs::path output_dir() {
  fs::path dir = DRUVO_TEST_OUTPUT_DIR;
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

std::optional<std::string> XSession::missing_tool(bool xembed_tray) {
  std::vector<std::string> tools = {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/timeout"};
  if (xembed_tray) tools.push_back("/usr/bin/trayer");
  for (const auto& tool : tools) {
    if (!installed(tool)) return tool;
  }
  return std::nullopt;
}

XSession::XSession(const fs::path& home, Options options) : home_(home) {
  if (auto tool = missing_tool(options.xembed_tray)) {
    why_not_ = *tool + " is not installed";
    return;
  }
  // Xvfb picks a free display and writes its number to the pipe once it accepts clients.
  int fds[2];
  if (pipe(fds) != 0) {
    why_not_ = "no pipe";
    return;
  }
  std::vector<std::string> base = {"PATH=/usr/bin:/bin", "HOME=" + home_.string(), "LANG=C.UTF-8"};
  std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  // The write end is inherited (opened without close-on-exec).
  xvfb_ = Child({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
                base, home_ / "xvfb.log");
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 30000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    why_not_ = "Xvfb did not start: " + read_file(home_ / "xvfb.log");
    return;
  }
  display_ = ":" + number;
  if (options.window_manager && installed("/usr/bin/openbox")) {
    window_manager_ = Child({"/usr/bin/openbox"}, env(), home_ / "openbox.log");
  }
  if (options.xembed_tray) {
    tray_ = Child({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28",
                   "--transparent", "false", "--tint", "0xe6e9ed", "--SetDockType", "true"},
                  env(), home_ / "trayer.log");
    if (xdotool({"search", "--sync", "--class", "trayer"}).empty()) {
      why_not_ = "the tray did not come up";
      return;
    }
  }
  ready_ = true;
}

std::vector<std::string> XSession::env() const {
  return {"PATH=/usr/bin:/bin",
          "HOME=" + home_.string(),
          "LANG=C.UTF-8",
          "DISPLAY=" + display_,
          "DBUS_SESSION_BUS_ADDRESS=disabled:",
          "QT_QPA_PLATFORM=xcb",
          "XDG_RUNTIME_DIR=" + home_.string(),
          "DRUVO_TMP_DIR=" + (home_ / "tmp").string()};
}

std::vector<std::string> XSession::xdotool(std::vector<std::string> args) const {
  args.insert(args.begin(), {"/usr/bin/timeout", "20", "/usr/bin/xdotool"});
  return lines_of(run_process(args, env()).out);
}

Geometry XSession::geometry_of(const std::string& window) const {
  Geometry g;
  for (const std::string& line : xdotool({"getwindowgeometry", "--shell", window})) {
    if (line.rfind("X=", 0) == 0) g.x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) g.y = std::stoi(line.substr(2));
    if (line.rfind("WIDTH=", 0) == 0) g.w = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) g.h = std::stoi(line.substr(7));
  }
  return g;
}

std::vector<std::string> XSession::wait_for_window(const std::string& name_regex, int ms) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto found = xdotool({"search", "--onlyvisible", "--name", name_regex});
    if (!found.empty() || std::chrono::steady_clock::now() > until) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool XSession::wait_gone(const std::string& name_regex, int ms) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (xdotool({"search", "--onlyvisible", "--name", name_regex}).empty()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void XSession::click(const std::string& window, int x, int y, int button) const {
  xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

void XSession::key(const std::string& keys) const { xdotool({"key", keys}); }

bool XSession::screenshot(const fs::path& path, const std::optional<std::string>& window) const {
  if (!installed("/usr/bin/import")) return false;
  std::vector<std::string> args = {"/usr/bin/import", "-window", window.value_or("root"), path.string()};
  return run_process(args, env()).status == 0;
}

std::optional<GreyRange> grey_range(const fs::path& picture, const Geometry& region) {
  if (!installed("/usr/bin/convert")) return std::nullopt;
  std::string crop = std::to_string(region.w) + "x" + std::to_string(region.h) + "+" + std::to_string(region.x) + "+" +
                     std::to_string(region.y);
  auto out = run_process({"/usr/bin/convert", picture.string(), "-crop", crop, "+repage", "-colorspace", "Gray",
                          "-format", "%[fx:minima] %[fx:maxima]", "info:"});
  if (out.status != 0) return std::nullopt;
  GreyRange range;
  if (std::sscanf(out.out.c_str(), "%lf %lf", &range.darkest, &range.lightest) != 2) return std::nullopt;
  return range;
}

}  // namespace druvo::testing
