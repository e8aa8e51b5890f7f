/*
 * Runs a private X display for tests, with an optional window manager and tray, and drives and
 * photographs the programs on it. The XSession constructor starts the servers in order, waiting
 * for each before the next, and sets ready_ only at the end; an early return leaves the reason in
 * why_not_. Child owns each long-running process, while short tools such as xdotool, dbus-send and
 * import run to completion through run_process. All of them get their environment from env(),
 * which follows display_ and bus_address_ as the start fills them in. The free functions at the
 * end read pictures with convert and report failures to the running test.
 */
#include "tests/support/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "tests/support/temp_dir.h"

namespace druvo::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Takes a full path, not a name to look up in PATH.
bool installed(const std::string& program) { return access(program.c_str(), X_OK) == 0; }

Clock::time_point start_deadline() {
  return Clock::now() + std::chrono::seconds(XSession::START_SECONDS);
}

// Goes into the failure messages, so that they name the same limit start_deadline() uses.
std::string limit_text() {
  return "within " + std::to_string(XSession::START_SECONDS) + " s";
}

// A child's log for a message: its name, then the text (or a word saying it is empty).
std::string log_text(const fs::path& log) {
  std::string text = read_file(log);
  return "\n--- " + log.filename().string() + " ---\n" + (text.empty() ? std::string("(empty)\n") : text);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      // Empty lines are dropped, and a last line without a line feed still counts: "12\n\n34"
      // gives "12" and "34".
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

// Starts the program with exactly the given environment; nothing is inherited from the test
// process. A failed start does not throw but leaves pid_ at -1, which makes wait_exit() and stop()
// do nothing.
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log,
             bool own_group)
    : group_(own_group) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (own_group) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid, which is what lets stop() signal
    // the whole group with the negated pid.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error becomes a duplicate of standard output, after that one was opened, so both
  // share one file offset and neither overwrites the other in the log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args, envp;
  // The arrays only point into the strings of argv and env, which therefore have to live until
  // posix_spawn returns. Both end with a null pointer, as exec expects.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // The test for an empty argv comes first, because argv[0] is read right after it.
  if (argv.empty() || posix_spawn(&pid_, argv[0].c_str(), &actions, &attr, args.data(), envp.data()) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
}

// The moved-from object is left with -1, so its destructor does not stop the process that now
// belongs to this one.
Child::Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)), group_(o.group_) {}

Child& Child::operator=(Child&& o) noexcept {
  // The process held so far is ended before its pid is overwritten, otherwise nobody would stop or
  // reap it.
  stop();
  pid_ = std::exchange(o.pid_, -1);
  group_ = o.group_;
  return *this;
}

Child::~Child() { stop(); }

std::optional<int> Child::wait_exit(int ms) {
  if (pid_ <= 0) return std::nullopt;
  // A pidfd becomes readable when the process ends, so poll can wait for the exit with a time
  // limit, which waitpid lacks. With ms = 0 this is a mere look at whether the child has ended.
  int fd = int(syscall(SYS_pidfd_open, pid_, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, ms);
    close(fd);
    // The time ran out, or the poll failed: the child is not reaped and pid_ stays valid for a
    // later call.
    if (ready <= 0) return std::nullopt;
  }
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
  // After the reaping the system may give the number to another process, so it is forgotten here
  // and stop() cannot signal a stranger. The exit status is therefore handed out once; later calls
  // return nothing.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Child::stop() {
  if (pid_ <= 0) return;
  // A negative pid addresses the process group: for pid 4711, -4711 also reaches the processes the
  // child started in its group.
  if (group_) kill(-pid_, SIGTERM);
  kill(pid_, SIGTERM);
  // A child that does not end on SIGTERM within ten seconds (hung in a call to the X server or
  // the bus) is killed, so a stuck program fails its test instead of hanging the suite.
  if (!wait_exit(10000)) {
    if (group_) kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught or ignored, so this wait has no limit; it collects the status so
    // that no zombie stays behind.
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

fs::path output_dir() {
  fs::path dir = DRUVO_TEST_OUTPUT_DIR;
  std::error_code ec;
  // An error is not reported here; it shows up when a caller writes to the folder.
  fs::create_directories(dir, ec);
  return dir;
}

void keep_picture(const fs::path& picture, const std::string& name) {
  fs::path dir = output_dir();
  // A name of this process's own, renamed over the old picture once it is whole.
  fs::path part = dir / ("." + name + "." + std::to_string(getpid()) + ".part");
  std::error_code ec;
  fs::copy_file(picture, part, fs::copy_options::overwrite_existing, ec);
  // The rename runs only after a complete copy and stays within one folder, so a reader finds the
  // old picture or the new one, never half of one. For "a.png" and pid 4711 the copy is called
  // ".a.png.4711.part".
  if (!ec) fs::rename(part, dir / name, ec);
  if (ec) {
    ADD_FAILURE() << "could not keep " << picture << " as " << (dir / name) << ": " << ec.message();
    // The clean-up has its own error code, since the part file may not exist when the copy itself
    // failed.
    std::error_code ignored;
    fs::remove(part, ignored);
  }
}

// Returns the first missing program, or nothing when the session can start. openbox is not in the
// list: without it the constructor goes on with no window manager.
std::optional<std::string> XSession::missing_tool(bool xembed_tray, bool status_notifier_host) {
  std::vector<std::string> tools = {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/timeout"};
  if (xembed_tray) tools.push_back("/usr/bin/trayer");
  if (status_notifier_host) {
    for (const char* t : {"/usr/bin/xfce4-panel", "/usr/bin/dbus-run-session", "/usr/bin/dbus-send"}) {
      tools.push_back(t);
    }
  }
  for (const auto& tool : tools) {
    if (!installed(tool)) return tool;
  }
  return std::nullopt;
}

// Taking a picture needs import and reading one needs convert; a test that does either can ask
// here first and skip.
std::optional<std::string> XSession::missing_picture_tool() {
  for (const char* tool : {"/usr/bin/import", "/usr/bin/convert"}) {
    if (!installed(tool)) return std::string(tool);
  }
  return std::nullopt;
}

XSession::XSession(const fs::path& home, Options options) : home_(home) {
  if (auto tool = missing_tool(options.xembed_tray, options.status_notifier_host)) {
    why_not_ = *tool + " is not installed";
    return;
  }
  std::error_code ec;
  fs::create_directories(home_ / "pictures", ec);
  // Xvfb picks a free display and writes its number to the pipe once it accepts clients.
  int fds[2];
  if (pipe(fds) != 0) {
    why_not_ = std::string("no pipe for Xvfb's display number: ") + std::strerror(errno);
    return;
  }
  std::vector<std::string> base = {"PATH=/usr/bin:/bin", "HOME=" + home_.string(), "LANG=C.UTF-8"};
  // The form is width x height x depth, so 1280 by 800 becomes "1280x800x24".
  std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  // The write end is inherited (opened without close-on-exec). Without -noreset the server
  // resets whenever its last client leaves, and drops whoever connects meanwhile: a window
  // manager starting while xdotool looks for it.
  xvfb_ = Child({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                 "tcp", "-noreset"},
                base, home_ / "xvfb.log");
  // The parent gives up its own write end. While it stayed open, the pipe would never report its
  // end, and an Xvfb that gives up would only be noticed at the deadline.
  close(fds[1]);
  // The number ends with a line feed; the pipe closes without one when Xvfb gives up.
  std::string number;
  bool whole = false, closed = false;
  auto until = start_deadline();
  while (!whole && !closed) {
    // The remaining time is worked out anew each round, so bytes that trickle in or signals cannot
    // extend the limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    int ready = poll(&p, 1, int(std::min<long long>(left, 1000)));
    if (ready < 0 && errno != EINTR) break;
    // A slice without data or a wait cut short by a signal goes back to the test of the deadline.
    if (ready <= 0) continue;
    char c;
    // Reads one byte at a time up to the line feed: "99\n" makes number "99" and the display
    // ":99". No byte means that the write end is closed.
    if (read(fds[0], &c, 1) != 1) {
      closed = true;
    } else if (c == '\n') {
      whole = true;
    } else {
      number += c;
    }
  }
  close(fds[0]);
  // Digits without the line feed are not accepted, since the number could be cut short.
  if (!whole || number.empty()) {
    why_not_ =
        std::string(closed ? "Xvfb ended without taking a display" : "Xvfb took no display " + limit_text()) +
        log_text(home_ / "xvfb.log");
    return;
  }
  // Has to be set before the first call of env(), which passes it on as DISPLAY to every program
  // started below.
  display_ = ":" + number;
  if (options.window_manager && installed("/usr/bin/openbox")) {
    std::vector<std::string> argv = {"/usr/bin/openbox"};
    if (options.reserved_top > 0 || options.reserved_bottom > 0) {
      // Settings left out keep openbox's defaults.
      fs::path rc = home_ / "openbox-rc.xml";
      write_file(rc, "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n<margins><top>" +
                         std::to_string(options.reserved_top) + "</top><bottom>" +
                         std::to_string(options.reserved_bottom) +
                         "</bottom><left>0</left><right>0</right></margins>\n</openbox_config>\n");
      argv.insert(argv.end(), {"--config-file", rc.string()});
    }
    window_manager_ = Child(argv, env(), home_ / "openbox.log");
    // The tray is started only after the window manager has the screen. On failure why_not_ is
    // already set.
    if (!wait_for_window_manager()) return;
  }
  if (options.xembed_tray) {
    std::vector<std::string> argv = {"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype",
                                     "request", "--height", "28", "--SetDockType", "true"};
    if (options.tray_colour) {
      // A tint of a "transparent" tray with no transparency at all: a solid colour.
      char tint[16];
      // Pads to six hex digits and drops anything above 24 bits: 0x1a2b becomes "0x001a2b". With
      // the prefix and the terminating zero that takes 9 of the 16 bytes.
      std::snprintf(tint, sizeof tint, "0x%06x", unsigned(*options.tray_colour) & 0xffffffu);
      argv.insert(argv.end(), {"--transparent", "true", "--alpha", "0", "--tint", tint});
    } else {
      argv.insert(argv.end(), {"--transparent", "false", "--tint", "0xe6e9ed"});
    }
    tray_ = Child(argv, env(), home_ / "trayer.log");
    if (!wait_for_tray()) return;
  }
  if (options.status_notifier_host && !start_panel(options.dark_panel)) return;
  ready_ = true;
}

// The X server's state and log, for a message about a program that did not come up on it.
std::string XSession::server_text() {
  std::string state = "running";
  // A wait of 0 ms only looks; it does not hold up the message while the server is still running.
  if (auto status = xvfb_.wait_exit(0)) state = "ended with status " + std::to_string(*status);
  return "\n(Xvfb on " + display_ + ": " + state + ")" + log_text(home_ / "xvfb.log");
}

// openbox is managing the screen once it has told the root window how many desktops there are
// (xdotool says 0 before).
bool XSession::wait_for_window_manager() {
  auto until = start_deadline();
  auto desktops = [&] {
    std::vector<std::string> out = xdotool({"get_num_desktops"});
    // No output, as when xdotool fails, and text that is not a number both count as 0, which means
    // "not yet".
    return out.empty() ? 0 : std::atoi(out[0].c_str());
  };
  while (desktops() <= 0) {
    // Looking for an early exit in each round reports a crashed openbox at once, with its status
    // and log, rather than after the full limit.
    if (auto status = window_manager_.wait_exit(0)) {
      why_not_ = "openbox ended (status " + std::to_string(*status) + ") before it managed the screen" +
                 log_text(home_ / "openbox.log") + server_text();
      return false;
    }
    if (Clock::now() > until) {
      why_not_ = "openbox did not manage the screen " + limit_text() + log_text(home_ / "openbox.log") +
                 server_text();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The tray counts as up when a window of class "trayer" exists. An xdotool that fails looks like
// no window, so it is tried again until the deadline or until trayer ends.
bool XSession::wait_for_tray() {
  auto until = start_deadline();
  while (xdotool({"search", "--class", "trayer"}).empty()) {
    if (auto status = tray_.wait_exit(0)) {
      why_not_ = "trayer ended (status " + std::to_string(*status) + ") before its tray came up" +
                 log_text(home_ / "trayer.log") + server_text();
      return false;
    }
    if (Clock::now() > until) {
      why_not_ = "the tray did not come up " + limit_text() + log_text(home_ / "trayer.log") + server_text();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

namespace {

// The panel's configuration as xfconf keeps it: one panel along the top edge, full width, with a
// solid background and the Status Tray plugin alone.
std::string panel_config(bool dark) {
  const int* rgb = dark ? XSession::PANEL_DARK : XSession::PANEL_LIGHT;
  std::string colour;
  // The file takes each channel as a fraction of one: a level of 51 becomes 51 / 255 = "0.200000".
  // The fourth value, added below, is an opacity of 1.
  for (int i = 0; i < 3; ++i) colour += "<value type=\"double\" value=\"" + std::to_string(rgb[i] / 255.0) + "\"/>";
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value=")" +
         std::string(dark ? "true" : "false") + R"("/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value=")" +
         std::to_string(XSession::PANEL_HEIGHT) + R"("/>
      <property name="background-style" type="uint" value="1"/>
      <property name="background-rgba" type="array">)" +
         colour + R"(<value type="double" value="1"/></property>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";
}

}  // namespace

bool XSession::start_panel(bool dark) {
  // Lies under the home folder that env() gives the panel as HOME, and has to be written before
  // the panel starts and reads it.
  fs::path config_dir = home_ / ".config/xfce4/xfconf/xfce-perchannel-xml";
  std::error_code ec;
  fs::create_directories(config_dir, ec);
  if (FILE* f = std::fopen((config_dir / "xfce4-panel.xml").c_str(), "w")) {
    std::string text = panel_config(dark);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // dbus-run-session gives its child a new session bus; the child writes the bus address where
  // the test can read it, then becomes the panel. Accessibility is off: its bus would outlive
  // the session.
  fs::path address_file = home_ / "bus-address";
  // Taken while bus_address_ is still empty, so it says "disabled:"; dbus-run-session replaces
  // that with its own bus for the shell it starts.
  std::vector<std::string> panel_env = env();
  panel_env.push_back("NO_AT_BRIDGE=1");
  panel_env.push_back("GTK_A11Y=none");
  // The shell gets the address file as $0. It writes to a temporary name and moves it into place,
  // so the loop below never reads half an address. The last argument puts the child in its own
  // group, so that stop() also reaches the shell turned panel.
  tray_ = Child({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c",
                 "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\" && exec /usr/bin/xfce4-panel",
                 address_file.string()},
                panel_env, home_ / "panel.log", true);
  // One deadline covers both waits below, the one for the bus and the one for the status notifier
  // host.
  auto until = start_deadline();
  while (bus_address_.empty()) {
    // Empty until the shell has moved the file into place. Once filled, env() hands this address
    // to every later program, dbus_send() included.
    bus_address_ = read_file(address_file);
    if (!bus_address_.empty()) break;
    if (auto status = tray_.wait_exit(0)) {
      why_not_ = "dbus-run-session ended (status " + std::to_string(*status) + ") before the panel started" +
                 log_text(home_ / "panel.log") + server_text();
      return false;
    }
    if (Clock::now() > until) {
      why_not_ =
          "no D-Bus session for the panel " + limit_text() + log_text(home_ / "panel.log") + server_text();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The Status Tray plugin is up once it owns the watcher and a host is registered.
  for (;;) {
    std::string reply = dbus_send({"--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                   "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
                                   "string:IsStatusNotifierHostRegistered"});
    // While nobody owns the watcher, dbus-send prints its error on the other stream, so the reply
    // is empty and the loop goes on.
    if (reply.find("boolean true") != std::string::npos) break;
    if (auto status = tray_.wait_exit(0)) {
      why_not_ = "the panel ended (status " + std::to_string(*status) +
                 ") before its status notifier host came up" + log_text(home_ / "panel.log") + server_text();
      return false;
    }
    if (Clock::now() > until) {
      why_not_ = "the panel's status notifier host did not come up " + limit_text() +
                 log_text(home_ / "panel.log") + server_text();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

std::vector<std::string> XSession::env() const {
  // Built anew on each call, so it has to be fetched again after display_ or bus_address_ changed.
  // A Child sees only these entries, while run_process adds them to the environment of the test.
  std::vector<std::string> env = {
      "PATH=/usr/bin:/bin",
      "HOME=" + home_.string(),
      "LANG=C.UTF-8",
      "DISPLAY=" + display_,
      "DBUS_SESSION_BUS_ADDRESS=" + (bus_address_.empty() ? std::string("disabled:") : bus_address_),
      "QT_QPA_PLATFORM=xcb",
      "XDG_RUNTIME_DIR=" + home_.string(),
      "DRUVO_TMP_DIR=" + (home_ / "tmp").string()};
  // A sanitizer build's program under test reads the same options (suppressions) as the tests.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// Returns the printed reply, or an empty text when the call fails. The limit of 20 seconds keeps a
// service that does not answer from hanging the test.
std::string XSession::dbus_send(std::vector<std::string> args) const {
  args.insert(args.begin(), {"/usr/bin/timeout", "20", "/usr/bin/dbus-send", "--session", "--print-reply"});
  return run_process(args, env()).out;
}

// Returns the output line by line. A search without a match and a failed call both give an empty
// list, and the wait loops treat the two alike.
std::vector<std::string> XSession::xdotool(std::vector<std::string> args) const {
  args.insert(args.begin(), {"/usr/bin/timeout", "20", "/usr/bin/xdotool"});
  return lines_of(run_process(args, env()).out);
}

Geometry XSession::geometry_of(const std::string& window) const {
  Geometry g;
  for (const std::string& line : xdotool({"getwindowgeometry", "--shell", window})) {
    // rfind with position 0 tests for a prefix, so "WIDTH=640" is cut after 6 characters and gives
    // 640. Fields that xdotool does not print keep their defaults, which is the result for a
    // window that is gone.
    if (line.rfind("X=", 0) == 0) g.x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) g.y = std::stoi(line.substr(2));
    if (line.rfind("WIDTH=", 0) == 0) g.w = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) g.h = std::stoi(line.substr(7));
  }
  return g;
}

namespace {

// Each window once, in the order found: a search that walks the window tree while a window is
// reparented (a tray item being embedded) can meet that window twice.
std::vector<std::string> each_once(std::vector<std::string> windows) {
  std::vector<std::string> out;
  for (std::string& w : windows) {
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(std::move(w));
  }
  return out;
}

}  // namespace

// Returns the ids of the visible windows whose name matches, or an empty list when the time is up.
// It searches before it looks at the clock, so even ms = 0 makes one attempt.
std::vector<std::string> XSession::wait_for_window(const std::string& name_regex, int ms) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto found = each_once(xdotool({"search", "--onlyvisible", "--name", name_regex}));
    if (!found.empty() || std::chrono::steady_clock::now() > until) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Works like wait_for_window() but matches the class name, for windows whose title is missing or
// changes.
std::vector<std::string> XSession::wait_for_classname(const std::string& regex, int ms) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto found = each_once(xdotool({"search", "--onlyvisible", "--classname", regex}));
    if (!found.empty() || std::chrono::steady_clock::now() > until) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The opposite wait: true as soon as a search finds no visible window of that name, false when one
// is still there after ms.
bool XSession::wait_gone(const std::string& name_regex, int ms) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (xdotool({"search", "--onlyvisible", "--name", name_regex}).empty()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The coordinates count from the top left corner of the window. The move and the click go in one
// xdotool call, which carries them out in order.
void XSession::click(const std::string& window, int x, int y, int button) const {
  xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

// Takes screen coordinates, unlike click().
void XSession::click_at(int x, int y, int button) const {
  // `mousemove --sync` waits for the pointer to leave where it was, fifteen seconds in vain when
  // it is there already: then it is not moved.
  int px = -1, py = -1;
  for (const std::string& line : xdotool({"getmouselocation", "--shell"})) {
    if (line.rfind("X=", 0) == 0) px = std::atoi(line.c_str() + 2);
    if (line.rfind("Y=", 0) == 0) py = std::atoi(line.c_str() + 2);
  }
  // When the position could not be read, px and py are still -1, so the pointer is moved for any
  // point on the screen. The click is a separate call made after the move has finished.
  if (px != x || py != y) xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
  xdotool({"click", std::to_string(button)});
}

// Sends the keys to the window that has the focus, so the caller has to see to the focus first.
void XSession::key(const std::string& keys) const { xdotool({"key", keys}); }

fs::path XSession::picture_path(const std::string& name) const {
  return home_ / "pictures" / name;
}

fs::path XSession::kept_shot(const std::string& name, const std::optional<std::string>& window, bool still) const {
  fs::path path = picture_path(name);
  // A failed expectation does not end the function: whatever picture there is still gets kept for
  // inspection, and the path is returned either way.
  EXPECT_TRUE(still ? wait_still(path, window) : screenshot(path, window)) << name;
  keep_picture(path, name);
  return path;
}

bool XSession::screenshot(const fs::path& path, const std::optional<std::string>& window) const {
  std::string what = window ? "window " + *window : std::string("the screen");
  if (!installed("/usr/bin/import")) {
    ADD_FAILURE() << "no picture of " << what << ": ImageMagick's import is not installed (a test that takes "
                  << "pictures skips without it: missing_picture_tool())";
    return false;
  }
  // Without a window the root window is taken, which is the whole screen. The 120 seconds bound
  // each attempt, not all of them together.
  std::vector<std::string> args = {"/usr/bin/timeout",      "120",        "/usr/bin/import", "-window",
                                   window.value_or("root"), path.string()};
  // The X server refuses to read a window whose size changes while import reads it; such a
  // picture is taken again.
  ProcessOutput out;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out = run_process(args, env());
    if (out.status == 0) return true;
  }
  // Reached after three failed attempts; the message shows the output of the last one.
  ADD_FAILURE() << "import took no picture of " << what << " (exit status " << out.status << "):\n"
                << out.err << out.out;
  return false;
}

// Takes pictures until two in a row have the same bytes, so at least two are taken. Each
// overwrites the one before, and on success the file at path is the settled one.
bool XSession::wait_still(const fs::path& path, const std::optional<std::string>& window, int ms) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  if (!screenshot(path, window)) return false;
  std::string last = read_file(path);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!screenshot(path, window)) return false;
    std::string now = read_file(path);
    // A picture that cannot be read gives an empty text; without the first test two such reads
    // would pass for a still window.
    if (!now.empty() && now == last) return true;
    if (std::chrono::steady_clock::now() > until) {
      ADD_FAILURE() << "the pictures of " << (window ? "window " + *window : std::string("the screen"))
                    << " still changed after " << ms << " ms (the last one: " << path << ")";
      return false;
    }
    last = std::move(now);
  }
}

namespace {

std::string crop_of(const Geometry& region) {
  // Writes ImageMagick's geometry form: x = 10, y = 20, w = 300, h = 40 becomes "300x40+10+20".
  return std::to_string(region.w) + "x" + std::to_string(region.h) + "+" + std::to_string(region.x) + "+" +
         std::to_string(region.y);
}

// Runs convert on a picture; nothing (and a test failure with convert's message) when it is
// missing or fails.
std::optional<std::string> convert(const fs::path& picture, const std::vector<std::string>& args) {
  if (!installed("/usr/bin/convert")) {
    ADD_FAILURE() << "cannot read " << picture
                  << ": ImageMagick's convert is not installed (a test that reads "
                  << "pictures skips without it: missing_picture_tool())";
    return std::nullopt;
  }
  // The picture comes first because convert applies its operations, in order, to the images read
  // so far.
  std::vector<std::string> argv = {"/usr/bin/convert", picture.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = run_process(argv);
  if (out.status != 0) {
    ADD_FAILURE() << "convert could not read " << picture << " (exit status " << out.status << "):\n"
                  << out.err;
    return std::nullopt;
  }
  return out.out;
}

}  // namespace

std::optional<GreyRange> grey_range(const fs::path& picture, const Geometry& region) {
  // The levels run from 0 for black to 1 for white. +repage drops the offset that the crop leaves
  // behind, so the result is a picture of its own.
  auto out = convert(picture, {"-crop", crop_of(region), "+repage", "-colorspace", "Gray", "-format",
                               "%[fx:minima] %[fx:maxima]", "info:"});
  if (!out) return std::nullopt;
  GreyRange range;
  // Both numbers have to be read; an output such as "0.1" alone counts as a failure instead of
  // leaving one bound at its default.
  if (std::sscanf(out->c_str(), "%lf %lf", &range.darkest, &range.lightest) != 2) {
    ADD_FAILURE() << "convert gave no grey range for " << crop_of(region) << " of " << picture << ": "
                  << *out;
    return std::nullopt;
  }
  return range;
}

}  // namespace druvo::testing

namespace druvo::testing {

std::optional<Colour> mean_colour(const fs::path& picture, const Geometry& region) {
  // Averages each channel over the region on a scale from 0 to 1, so plain red gives "1 0 0".
  auto out = convert(picture, {"-crop", crop_of(region), "+repage", "-format",
                               "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]", "info:"});
  if (!out) return std::nullopt;
  Colour c;
  if (std::sscanf(out->c_str(), "%lf %lf %lf", &c.r, &c.g, &c.b) != 3) {
    ADD_FAILURE() << "convert gave no mean colour for " << crop_of(region) << " of " << picture << ": "
                  << *out;
    return std::nullopt;
  }
  return c;
}

std::optional<GreyPixels> grey_pixels(const fs::path& picture, const Geometry& region) {
  auto out =
      convert(picture, {"-crop", crop_of(region), "+repage", "-colorspace", "Gray", "-depth", "8", "pgm:-"});
  if (!out) return std::nullopt;
  // A binary PGM: "P5", width, height, maximum value, one white-space byte, then the levels.
  GreyPixels g;
  int maxval = 0, consumed = 0;
  std::size_t n = 0;
  // %n stores how many characters were read and does not add to the result, hence 3. A maximum of
  // 255 means one byte per level, which the size check below depends on.
  bool whole = std::sscanf(out->c_str(), "P5 %d %d %d%n", &g.width, &g.height, &maxval, &consumed) == 3 &&
               maxval == 255 && g.width > 0 && g.height > 0;
  // For "P5\n4 2\n255\n" consumed is 10 and the levels start at 11, past the single line feed; 4 x
  // 2 pixels then need at least 19 bytes.
  std::size_t start = std::size_t(consumed) + 1;
  if (whole) {
    n = std::size_t(g.width) * std::size_t(g.height);
    whole = out->size() >= start + n;
  }
  if (!whole) {
    ADD_FAILURE() << "convert gave no whole grey picture of " << crop_of(region) << " of " << picture << " ("
                  << out->size() << " bytes)";
    return std::nullopt;
  }
  // The size was checked above, so the range lies within the output. The levels are stored row by
  // row: pixel (x, y) is at y * width + x.
  g.levels.assign(out->begin() + std::ptrdiff_t(start), out->begin() + std::ptrdiff_t(start + n));
  return g;
}

}  // namespace druvo::testing

namespace druvo::testing {

// Makes a small project whose node_modules really takes up disk space. The result tells three
// cases apart: ok, unsupported (this file system cannot or should not do it, a reason to skip) and
// a plain failure with why_not alone.
Allocation add_allocated_project(const fs::path& home, std::uint64_t bytes) {
  Allocation a;
  fs::path project = home / "Projects" / "web";
  std::error_code ec;
  fs::create_directories(project / "node_modules", ec);
  if (ec) {
    a.why_not = "cannot make " + (project / "node_modules").string() + ": " + ec.message();
    return a;
  }
  write_file(project / "package.json", "{}\n");
  struct statfs sfs {};
  // Asks about the project folder, so it has to exist by now; the test comes before the blob is
  // created, so nothing is allocated on tmpfs.
  if (statfs(project.c_str(), &sfs) != 0) {
    a.why_not = "cannot tell the file system of " + project.string() + ": " + std::strerror(errno);
    return a;
  }
  if (sfs.f_type == TMPFS_MAGIC) {
    a.unsupported = true;
    a.why_not = project.string() + " is on tmpfs, which would hold the allocated bytes in memory";
    return a;
  }
  fs::path blob = project / "node_modules" / "blob";
  int fd = ::open(blob.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    a.why_not = "cannot create " + blob.string() + ": " + std::strerror(errno);
    return a;
  }
  // Reserves the blocks without writing data, and with mode 0 the file also grows to that size.
  if (::fallocate(fd, 0, 0, off_t(bytes)) == 0) {
    a.ok = true;
  } else {
    // Saved at once, because building the message may change errno. A full disk gives a different
    // code from EOPNOTSUPP and so counts as a failure, not as unsupported.
    int e = errno;
    a.unsupported = e == EOPNOTSUPP;
    a.why_not =
        "cannot allocate " + std::to_string(bytes) + " bytes for " + blob.string() + ": " + std::strerror(e);
  }
  ::close(fd);
  return a;
}

}  // namespace druvo::testing
