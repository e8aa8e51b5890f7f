// druvo_menu's performance trace on a real X server: with DRUVO_BENCH the program runs its
// benchmark on 30 synthetic targets and quits by itself after one summary line; with DRUVO_TRACE
// (even empty) it reports each rebuild. Skipped, with a message, where the X tools are missing;
// an X session that does not come up is a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::TempDir;
using testing::XSession;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class MenuTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto tool = XSession::missing_tool(true)) GTEST_SKIP() << *tool << " is not installed: no X server with a tray";
    testing::write_file(home_ / ".config/druvo/config.toml", "scan_dirs = []\nscan_groups = [\"rust\"]\n");
    x_.emplace(home_.path(), XSession::Options{});
    ASSERT_TRUE(x_->ready()) << x_->why_not();
  }

  std::string log() const { return testing::read_file(home_ / "druvo_menu.log"); }

  TempDir home_{"menu-trace"};
  std::optional<XSession> x_;
};

TEST_F(MenuTraceTest, BenchmarkPrintsOneSummaryAndQuitsByItself) {
  std::vector<std::string> env = x_->env();
  env.push_back("DRUVO_BENCH=1");
  Child menu({DRUVO_MENU_BIN}, env, home_ / "druvo_menu.log");
  std::optional<int> status = menu.wait_exit(300000);
  ASSERT_TRUE(status.has_value()) << "druvo_menu did not quit by itself\n" << log();
  EXPECT_EQ(*status, 0) << log();

  std::vector<std::string> summaries;
  std::vector<std::string> perf;
  for (const std::string& l : lines_of(log())) {
    if (l.rfind("druvo-perf ", 0) == 0) perf.push_back(l);
    if (l.rfind("druvo-perf bench summary ", 0) == 0) summaries.push_back(l);
  }
  ASSERT_EQ(summaries.size(), 1u) << log();
  ASSERT_FALSE(perf.empty());
  EXPECT_EQ(perf.back(), "druvo-perf bench done");

  // Every field is "name=number", in the summary's order.
  const char* names[] = {"rows", "refresh_ms", "show_first_ms", "show_again_ms", "reopen_old_ms", "reopen_new_ms",
                         "status_us", "hover_enter_us", "hover_exit_us", "hover_paint_us", "sizes_arrived_us",
                         "sizes_settled_us", "selection_us", "totals_us", "chrome_us", "show_all_rows",
                         "refresh_all_ms", "hover_paint_all_us"};
  std::istringstream in(summaries[0].substr(std::string("druvo-perf bench summary ").size()));
  std::map<std::string, double> fields;
  std::size_t i = 0;
  for (std::string word; in >> word; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(word, m, std::regex(R"(([a-z_]+)=(\d+(\.\d+)?))"))) << word;
    ASSERT_LT(i, std::size(names));
    EXPECT_EQ(m[1].str(), names[i]);
    fields[m[1]] = std::stod(m[2]);
  }
  EXPECT_EQ(i, std::size(names));
  // The 30 synthetic targets are shown: the popover has rows to hover, more with every group open.
  EXPECT_GT(fields["rows"], 0);
  EXPECT_GE(fields["show_all_rows"], fields["rows"]);
  EXPECT_GT(fields["refresh_ms"], 0);
}

TEST_F(MenuTraceTest, EmptyTraceVariableReportsRebuildsWithoutATrailingBlank) {
  std::vector<std::string> env = x_->env();
  env.push_back("DRUVO_TRACE=");
  Child menu({DRUVO_MENU_BIN}, env, home_ / "druvo_menu.log");
  std::vector<std::string> icons = x_->wait_for_classname("druvo_menu");
  ASSERT_EQ(icons.size(), 1u) << log();
  // Opening the popover rebuilds, shows and toggles.
  x_->click(icons[0], 8, 8, 1);
  ASSERT_EQ(x_->wait_for_window("^Druvo Popover$", 120000).size(), 1u) << log();

  std::regex refresh(R"(druvo-perf refresh \d+\.\dus)");
  std::regex toggle(R"(druvo-perf toggle \d+\.\dus)");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < until) {
    bool r = false, t = false;
    for (const std::string& l : lines_of(log())) {
      r = r || std::regex_match(l, refresh);
      t = t || std::regex_match(l, toggle);
    }
    seen = r && t;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(seen) << log();
  for (const std::string& l : lines_of(log())) {
    if (l.rfind("druvo-perf refresh ", 0) == 0) {
      EXPECT_TRUE(std::regex_match(l, refresh)) << "[" << l << "]";
    }
  }
}

}  // namespace
}  // namespace druvo
