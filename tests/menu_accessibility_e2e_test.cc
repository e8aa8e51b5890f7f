// The tray application as a screen reader reads it over AT-SPI: a private X desktop, a private
// D-Bus session (where the accessibility bus is started on demand), the program with its
// accessibility bridge on, and tests/atspi_walk.py (pyatspi) reading the tree and pressing
// controls. The popover, the window and the settings answer with named controls and their
// states, and a tick is announced.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace druvo::testing {
namespace {

struct Object {
  std::vector<int> path;
  std::string role;
  std::string name;
  std::set<std::string> states;
  std::optional<double> value, max;
  std::vector<std::string> actions;
};

struct Reading {
  std::vector<Object> objects;
  std::vector<nlohmann::json> events;
  std::string error;
  std::string raw;

  // The objects under the application's child (a window) whose name is `window`.
  std::vector<Object> in_window(const std::string& window) const {
    std::optional<int> index;
    for (const Object& o : objects)
      if (o.path.size() == 1 && o.name == window) index = o.path[0];
    std::vector<Object> out;
    if (!index) return out;
    for (const Object& o : objects)
      if (o.path.size() > 1 && o.path[0] == *index) out.push_back(o);
    return out;
  }
  bool has_window(const std::string& window, const std::string& role) const {
    for (const Object& o : objects)
      if (o.path.size() == 1 && o.name == window && o.role == role) return true;
    return false;
  }
};

// A copy: the lists these come from are often temporaries. Labels are passed over where a
// control of the same name exists (a switch is named by the title drawn beside it).
std::optional<Object> named(const std::vector<Object>& objects, const std::string& name) {
  std::optional<Object> label;
  for (const Object& o : objects) {
    if (o.name != name) continue;
    if (o.role != "label") return o;
    if (!label) label = o;
  }
  return label;
}

bool is_control(const Object& o) {
  return o.role == "push button" || o.role == "check box" || o.role == "slider" || o.role == "toggle button" ||
         o.role == "radio button";
}

class MenuAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto tool = XSession::missing_tool(true)) GTEST_SKIP() << *tool << " is not installed: no X server with a tray";
    ProcessOutput probe = run_process({"/usr/bin/python3", "-c", "import pyatspi"});
    if (probe.status != 0) GTEST_SKIP() << "pyatspi (python3-pyatspi) is not installed: nothing reads AT-SPI";
    if (!fs::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    x_.emplace(home_.path(), XSession::Options{1280, 900, true, true});
    ASSERT_TRUE(x_->ready()) << x_->why_not();
    fs::create_directories(home_ / "tmp");
    // A D-Bus session of the test's own: the program's accessibility bridge and the reader meet
    // on the accessibility bus it starts; nothing of the machine's session is touched.
    fs::path socket = home_ / "session-bus";
    std::vector<std::string> env = x_->env();
    bus_ = Child({"/usr/bin/dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket.string()}, env,
                 home_ / "bus.log");
    for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(socket)) << read_file(home_ / "bus.log");
    for (std::string& e : env)
      if (e.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) e = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket.string();
    env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    env.push_back("DRUVO_REDUCE_MOTION=1");
    env.push_back("DRUVO_APPEARANCE=light");
    env.push_back("NO_AT_BRIDGE=0");
    env_ = env;
  }

  void project(int i, int files) {
    fs::path p = home_ / "Projects" / ("web" + std::to_string(i));
    write_file(p / "package.json", "{\"name\": \"web" + std::to_string(i) + "\"}");
    for (int f = 0; f < files; ++f) write_bytes(p / "node_modules" / "pkg" / ("f" + std::to_string(f)), 4096);
  }

  // The tree; with `press`, that control pressed afterwards and the events it brought, until
  // one of type `until` comes from it when that is given.
  Reading read(const std::optional<std::string>& press = std::nullopt,
               const std::optional<std::string>& until = std::nullopt) {
    std::vector<std::string> argv = {"/usr/bin/timeout", "90", "/usr/bin/python3", ATSPI_WALK, "Druvo"};
    if (press) {
      argv.push_back("--press");
      argv.push_back(*press);
    }
    if (until) {
      argv.push_back("--until");
      argv.push_back(*until);
    }
    ProcessOutput run = run_process(argv, env_);
    Reading r;
    r.raw = run.out + run.err;
    std::size_t start = 0;
    while (start < run.out.size()) {
      std::size_t end = run.out.find('\n', start);
      if (end == std::string::npos) end = run.out.size();
      std::string line = run.out.substr(start, end - start);
      start = end + 1;
      if (line.empty()) continue;
      nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded()) continue;
      if (j.contains("error")) {
        r.error = j["error"].get<std::string>();
      } else if (j.contains("event")) {
        r.events.push_back(j);
      } else {
        Object o;
        o.path = j["path"].get<std::vector<int>>();
        o.role = j["role"].get<std::string>();
        o.name = j["name"].get<std::string>();
        for (const auto& s : j["states"]) o.states.insert(s.get<std::string>());
        if (j.contains("value")) o.value = j["value"].get<double>();
        if (j.contains("max")) o.max = j["max"].get<double>();
        if (j.contains("actions")) o.actions = j["actions"].get<std::vector<std::string>>();
        r.objects.push_back(std::move(o));
      }
    }
    if (run.status != 0 && r.error.empty()) r.error = "the reader ended with status " + std::to_string(run.status);
    return r;
  }

  // Reads until `ready` holds for the reading (at most a minute).
  Reading read_until(const std::function<bool(const Reading&)>& ready) {
    Reading r;
    for (int i = 0; i < 30; ++i) {
      r = read();
      if (r.error.empty() && ready(r)) return r;
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    ADD_FAILURE() << "never ready:\n" << r.error << "\n" << r.raw << "\n" << read_file(log_);
    return r;
  }

  // Every control of a window has a name.
  void expect_named(const Reading& r, const std::string& window) {
    std::vector<Object> objects = r.in_window(window);
    EXPECT_FALSE(objects.empty()) << window;
    for (const Object& o : objects)
      if (is_control(o)) EXPECT_FALSE(o.name.empty()) << "an unnamed " << o.role << " in " << window;
  }

  // Two projects (3 and 5 files in node_modules), the program started, its popover opened.
  void open_popover() {
    project(0, 3);
    project(1, 5);
    menu_ = Child({DRUVO_MENU_BIN}, env_, log_);
    ASSERT_TRUE(menu_.running());
    std::vector<std::string> icons = x_->wait_for_classname("druvo_menu");
    ASSERT_EQ(icons.size(), 1u) << read_file(log_);
    x_->click(icons[0], 8, 8, 1);
    ASSERT_EQ(x_->wait_for_window("^Druvo Popover$").size(), 1u);
  }

  TempDir home_;
  std::optional<XSession> x_;
  Child bus_;
  std::vector<std::string> env_;
  fs::path log_ = home_ / "menu.log";
  Child menu_;
};

TEST_F(MenuAccessibilityTest, PopoverWindowAndSettingsAnswerAScreenReader) {
  ASSERT_NO_FATAL_FAILURE(open_popover());

  // The popover is a window of the application, its group box named and not ticked.
  Reading popover = read_until([](const Reading& r) {
    std::optional<Object> box = named(r.in_window("Druvo Popover"), "NODE MODULES");
    return box && box->role == "check box";
  });
  EXPECT_TRUE(popover.has_window("Druvo Popover", "frame")) << popover.raw;
  expect_named(popover, "Druvo Popover");
  std::optional<Object> group = named(popover.in_window("Druvo Popover"), "NODE MODULES");
  ASSERT_TRUE(group);
  EXPECT_FALSE(group->states.count("checked"));
  EXPECT_EQ(group->actions, std::vector<std::string>{"Press"});

  // Pressing it as a screen reader does ticks the group and says so.
  Reading pressed = read("NODE MODULES", "object:state-changed:checked");
  ASSERT_TRUE(pressed.error.empty()) << pressed.error << "\n" << pressed.raw;
  bool told = false;
  for (const nlohmann::json& e : pressed.events)
    told |= e["event"].get<std::string>().rfind("object:state-changed:checked", 0) == 0 &&
            e["source"].get<std::string>() == "NODE MODULES";
  EXPECT_TRUE(told) << "no state change was sent for the ticked box\n" << pressed.raw;
  Reading ticked = read_until([](const Reading& r) {
    std::optional<Object> box = named(r.in_window("Druvo Popover"), "NODE MODULES");
    return box && box->states.count("checked");
  });
  bool clean_named = false;
  for (const Object& o : ticked.in_window("Druvo Popover"))
    clean_named |= o.role == "push button" && o.name.rfind("Clean 2 selected", 0) == 0;
  EXPECT_TRUE(clean_named) << "the Clean button is named by its words\n" << ticked.raw;

  // The window: a frame of its own, every control named.
  std::vector<std::string> shown = x_->wait_for_window("^Druvo Popover$");
  ASSERT_EQ(shown.size(), 1u);
  x_->xdotool({"windowactivate", "--sync", shown[0]});
  x_->key("ctrl+o");
  ASSERT_EQ(x_->wait_for_window("^Druvo$").size(), 1u) << read_file(log_);
  Reading window = read_until([](const Reading& r) { return r.has_window("Druvo", "frame"); });
  expect_named(window, "Druvo");

  // The settings in the window: the switches are named check boxes, the slider reads days.
  Reading opened = read("Settings");
  ASSERT_TRUE(opened.error.empty()) << opened.error << "\n" << opened.raw;
  Reading settings = read_until([](const Reading& r) {
    return named(r.in_window("Druvo"), "Keep builds newer than, in days").has_value();
  });
  expect_named(settings, "Druvo");
  std::optional<Object> slider = named(settings.in_window("Druvo"), "Keep builds newer than, in days");
  ASSERT_TRUE(slider);
  EXPECT_EQ(slider->role, "slider");
  ASSERT_TRUE(slider->value && slider->max);
  EXPECT_EQ(*slider->max, 30);
  EXPECT_GE(*slider->value, 0);
  EXPECT_LE(*slider->value, 30);
  std::optional<Object> login = named(settings.in_window("Druvo"), "Launch at login");
  ASSERT_TRUE(login) << settings.raw;
  EXPECT_EQ(login->role, "check box");
}


// The keyboard alone, from the popover: Tab to the group's box (its focus read back over AT-SPI,
// as a screen reader follows it), Space ticks it, Ctrl+Return cleans, and Return on the result
// goes back to the list. The two node_modules are gone; the projects' own files stay.
TEST_F(MenuAccessibilityTest, KeyboardAloneTicksCleansAndTakesTheResultIn) {
  ASSERT_NO_FATAL_FAILURE(open_popover());
  read_until([](const Reading& r) {
    std::optional<Object> box = named(r.in_window("Druvo Popover"), "NODE MODULES");
    return box && box->role == "check box";
  });

  auto focused = [&]() -> std::string {
    for (const Object& o : read().in_window("Druvo Popover"))
      if (o.states.count("focused") && is_control(o)) return o.name;
    return "";
  };
  std::vector<std::string> visited;
  for (int i = 0; i < 12 && (visited.empty() || visited.back() != "NODE MODULES"); ++i) {
    std::string before = visited.empty() ? "" : visited.back();
    x_->key("Tab");
    // The key reaches the program a moment later: wait for the focus to move, not a fixed time.
    std::string now = focused();
    for (int tries = 0; tries < 20 && now == before; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      now = focused();
    }
    visited.push_back(now);
  }
  ASSERT_FALSE(visited.empty());
  ASSERT_EQ(visited.back(), "NODE MODULES") << "Tab never reached the group's box: " << ::testing::PrintToString(visited);

  x_->key("space");
  Reading ticked = read_until([](const Reading& r) {
    std::optional<Object> box = named(r.in_window("Druvo Popover"), "NODE MODULES");
    return box && box->states.count("checked");
  });
  std::optional<Object> still = named(ticked.in_window("Druvo Popover"), "NODE MODULES");
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->states.count("focused")) << "the focus stays on the box the page was rebuilt around";

  x_->key("ctrl+Return");
  read_until([](const Reading& r) {
    std::optional<Object> done = named(r.in_window("Druvo Popover"), "Done");
    return done && done->role == "push button";
  });
  EXPECT_FALSE(fs::exists(home_ / "Projects/web0/node_modules"));
  EXPECT_FALSE(fs::exists(home_ / "Projects/web1/node_modules"));
  EXPECT_TRUE(fs::exists(home_ / "Projects/web0/package.json"));
  EXPECT_TRUE(fs::exists(home_ / "Projects/web1/package.json"));

  x_->key("Return");
  read_until([](const Reading& r) {
    std::vector<Object> objects = r.in_window("Druvo Popover");
    return !named(objects, "Done") && named(objects, "Rescan");
  });
}

}  // namespace
}  // namespace druvo::testing
