// Drives `druvo clean -i` in a real terminal: a private tmux server runs the built program in a
// temporary home, the test types into it (send-keys) and reads the screen back (capture-pane).
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/scanner.h"
#include "tests/druvo_home.h"
#include "tests/support/size_trees.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trees.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using druvo::testing::ProcessOutput;
using druvo::testing::run_process;
using druvo::testing::write_bytes;
using druvo::testing::write_file;

const char* CACHE_TAG = "Signature: 8a477f597d28d172789f06886806bc55\n";

// A tmux server of the test's own (its socket in the test's folder), with one session whose
// pane runs a command and, once it ends, shows "[exit N]" and stays.
class Tmux {
 public:
  explicit Tmux(fs::path socket) : socket_(std::move(socket)) {}
  ~Tmux() { tmux({"kill-server"}); }

  ProcessOutput tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/tmux", "-S", socket_.string(), "-f", "/dev/null"});
    return run_process(args);
  }

  void start(const std::string& command, int width, int height) {
    ProcessOutput r = tmux({"new-session", "-d", "-s", "pick", "-x", std::to_string(width), "-y",
                            std::to_string(height),
                            // The shell outlives a Ctrl+C meant for the program, to tell its status.
                            "trap true INT; " + command + "; echo \"[exit $?]\"; exec sleep 600"});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  std::string screen() { return tmux({"capture-pane", "-p", "-t", "pick"}).out; }

  // Polls the screen until `wanted` holds, for up to 20 seconds; the last screen is the answer.
  std::string wait_for(const std::function<bool(const std::string&)>& wanted) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string s;
    while (std::chrono::steady_clock::now() < deadline) {
      s = screen();
      if (wanted(s)) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the screen never showed what was waited for:\n" << s;
    return s;
  }
  std::string wait_for(const std::string& text) {
    return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; });
  }

  // Keys as tmux names them ("Space", "Enter", "C-c") or literal text with `literal`.
  void keys(std::vector<std::string> keys, bool literal = false) {
    std::vector<std::string> args = {"send-keys", "-t", "pick"};
    if (literal) args.push_back("-l");
    args.insert(args.end(), keys.begin(), keys.end());
    ProcessOutput r = tmux(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Each key is handled before the next one is judged by the screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }

 private:
  fs::path socket_;
};

class PickerE2E : public druvo::testing::DruvoHome {
 protected:
  PickerE2E() : DruvoHome("e2e-picker"), tmux(home / "tmux.sock") {}

  void SetUp() override {
    ASSERT_EQ(run_process({"/usr/bin/tmux", "-V"}).status, 0) << "tmux is missing: scripts/debian-packages.txt installs it";
    write_file(home / ".config/druvo/config.toml", "scan_dirs = [\"" + (home / "src").string() +
                                                       "\"]\nmax_depth = 8\nscan_groups = [\"rust\", \"node_modules\"]\n");
    for (auto [name, bytes] : {std::pair{"web", 50'000}, {"app", 120'000}, {"blog-caf\u00e9", 30'000}}) {
      write_file(home / "src" / name / "package.json", "{}");
      write_bytes(home / "src" / name / "node_modules/pkg/index.js", bytes);
    }
    for (auto [name, bytes] : {std::pair{"rusty", 300'000}, {"tool", 200'000}}) {
      write_file(home / "src" / name / "Cargo.toml", "[package]\nname = \"x\"\n");
      write_file(home / "src" / name / "target/CACHEDIR.TAG", CACHE_TAG);
      write_bytes(home / "src" / name / "target/debug/bin", bytes);
    }
  }

  // The program in the temporary home, as the user's shell would start it there.
  std::string druvo(const std::string& args, const std::string& env = "LANG=C.UTF-8") {
    std::string h = home.path().string();
    std::string command = "cd '" + h + "' && env HOME='" + h + "' CARGO_HOME='" + h + "/.cargo' RUSTUP_HOME='" + h +
                          "/.rustup' DRUVO_TMP_DIR='" + h + "/tmp' XDG_RUNTIME_DIR= LC_ALL= LC_CTYPE= " + env;
    for (std::string_view v : tool_caches::VARIABLES) command += " " + std::string(v) + "=";
    return command + " '" + DRUVO_BIN + "' " + args;
  }

  fs::path src(const std::string& rest) { return home / "src" / rest; }

  Tmux tmux;
};

// The list is up and every size is in.
bool measured(const std::string& s) {
  return s.find("Space tick") != std::string::npos && s.find("measuring") == std::string::npos;
}

TEST_F(PickerE2E, MovesTicksFiltersConfirmsAndRemovesExactlyTheTicked) {
  std::uint64_t chosen = testing::figures(src("tool/target")).bytes;
  for (const char* p : {"web", "app", "blog-caf\u00e9"}) chosen += testing::figures(src(p) / "node_modules").bytes;
  tmux.start(druvo("clean -i"), 100, 30);
  std::string s = tmux.wait_for(measured);
  EXPECT_NE(s.find("\u25be Rust \u2014"), std::string::npos) << s;
  EXPECT_NE(s.find("blog-caf\u00e9/node_modules"), std::string::npos) << s;

  // Moves, then one target by its filter: the cursor lands on the first match.
  tmux.keys({"j", "j", "Down", "Up", "k"});
  tmux.keys({"/"});
  tmux.keys({"tool"}, true);
  tmux.keys({"Enter", "Space"});
  s = tmux.wait_for("in 1 folder");
  EXPECT_NE(s.find("[x]"), std::string::npos) << s;
  // One whole group: the filter narrowed to it, then `a`; Escape in the filter line clears it.
  tmux.keys({"/", "Escape"});
  tmux.keys({"/"});
  tmux.keys({"node_modules"}, true);
  tmux.keys({"Enter", "a"});
  tmux.keys({"/", "Escape"});
  s = tmux.wait_for("in 4 folders");
  EXPECT_NE(s.find("rusty/target"), std::string::npos) << "the filter was cleared:\n" << s;

  tmux.keys({"Enter"});
  tmux.wait_for("Remove " );
  tmux.keys({"y"});
  s = tmux.wait_for("[exit ");
  EXPECT_NE(s.find("[exit 0]"), std::string::npos) << s;

  for (const char* gone : {"tool/target", "web/node_modules", "app/node_modules", "blog-caf\u00e9/node_modules"})
    EXPECT_FALSE(fs::exists(src(gone))) << gone;
  EXPECT_TRUE(fs::exists(src("rusty/target/debug/bin")));
  for (const char* kept : {"tool/Cargo.toml", "web/package.json", "blog-caf\u00e9/package.json"})
    EXPECT_TRUE(fs::exists(src(kept))) << kept;
  // The last lines are clean's, on the normal screen, with the sizes the list showed.
  EXPECT_NE(s.find("Cleaning " + human_size(chosen) + " from 4 dirs..."), std::string::npos) << s;
  EXPECT_NE(s.find("Done: freed " + human_size(chosen) + " from 4 dirs (0 errors)"), std::string::npos) << s;
}

TEST_F(PickerE2E, QuittingOrCtrlCLeavesEverythingAndGivesTheTerminalBack) {
  struct Case {
    std::vector<std::string> keys;
    const char* status;
  };
  for (const Case& c : {Case{{"Space", "q"}, "[exit 0]"}, Case{{"Space", "C-c"}, "[exit 130]"}}) {
    Tmux own(home / ("tmux-" + c.keys.back() + ".sock"));
    own.start(druvo("clean -i"), 80, 24);
    own.wait_for(measured);
    own.keys(c.keys);
    std::string s = own.wait_for("[exit ");
    EXPECT_NE(s.find(c.status), std::string::npos) << s;
    EXPECT_NE(s.find("Nothing was removed."), std::string::npos) << s;
    // Back on the normal screen: the lines printed before the picker opened are there again.
    EXPECT_NE(s.find("Scanning... found 5 targets"), std::string::npos) << s;
    for (const char* p : {"tool/target", "rusty/target", "web/node_modules", "app/node_modules"})
      EXPECT_TRUE(fs::exists(src(p))) << p;
  }
}

TEST_F(PickerE2E, AResizeIsFollowedAtOnce) {
  tmux.start(druvo("clean -i"), 120, 24);
  std::string wide = tmux.wait_for(measured);
  EXPECT_NE(wide.find(src("blog-caf\u00e9/node_modules").string()), std::string::npos) << wide;
  ASSERT_EQ(tmux.tmux({"resize-window", "-t", "pick", "-x", "64", "-y", "12"}).status, 0);
  std::string narrow = tmux.wait_for("\u2026");
  // Every folder's row is shortened in the middle to the new width and keeps the path's end.
  int rows = 0;
  for (std::size_t start = 0, end; start < narrow.size(); start = end + 1) {
    end = narrow.find('\n', start);
    if (end == std::string::npos) end = narrow.size();
    std::string line = narrow.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.find("[node_modules]") == std::string::npos) continue;
    ++rows;
    EXPECT_NE(line.find("\u2026"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("/node_modules")) << line;
    // Characters, not bytes: every character of these rows takes one column.
    std::size_t chars = 0;
    for (unsigned char c : line) chars += (c & 0xC0) != 0x80;
    EXPECT_LE(chars, 64u) << line;
  }
  EXPECT_EQ(rows, 3) << narrow;
  tmux.keys({"q"});
  tmux.wait_for("[exit 0]");
}

TEST_F(PickerE2E, PlainTerminalsGetPlainCharactersAndDumbOnesAQuestion) {
  tmux.start(druvo("clean -i", "LANG=C NO_COLOR=1"), 80, 24);
  std::string s = tmux.wait_for(measured);
  EXPECT_NE(s.find("- Rust - "), std::string::npos) << s;
  EXPECT_NE(s.find("blog-caf?/node_modules"), std::string::npos) << s;
  tmux.keys({"q"});
  tmux.wait_for("[exit 0]");

  // A terminal that cannot move its cursor gets the list once, numbered, and a question.
  Tmux dumb(home / "tmux-dumb.sock");
  dumb.start(druvo("clean -i", "TERM=dumb"), 100, 30);
  s = dumb.wait_for("Folders to remove");
  EXPECT_NE(s.find("so the folders are picked by number"), std::string::npos) << s;
  EXPECT_NE(s.find("   1 "), std::string::npos) << s;
  std::size_t first = s.find("   1 ");
  EXPECT_NE(s.substr(first, s.find('\n', first) - first).find("rusty/target"), std::string::npos)
      << "the largest Rust target is number 1:\n" << s;
  dumb.keys({"1", "Enter"});
  dumb.wait_for("? [y/N]");
  dumb.keys({"y", "Enter"});
  s = dumb.wait_for("[exit ");
  EXPECT_NE(s.find("[exit 0]"), std::string::npos) << s;
  EXPECT_FALSE(fs::exists(src("rusty/target")));
  EXPECT_TRUE(fs::exists(src("tool/target")));
}

TEST_F(PickerE2E, WithoutATerminalNothingIsLookedAtOrRemoved) {
  ProcessOutput r = druvo::testing::DruvoHome::druvo({"clean", "-i"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("needs a terminal"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Scanning"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(src("tool/target")));
}

}  // namespace
}  // namespace druvo
