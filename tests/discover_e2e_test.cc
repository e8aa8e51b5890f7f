// Runs the built `druvo scan` over a temporary home holding real-looking projects and checks that
// each artifact is listed under its group's heading.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/druvo_home.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using druvo::testing::ProcessOutput;
using druvo::testing::write_bytes;
using druvo::testing::write_file;

const char* CACHE_TAG =
    "Signature: 8a477f597d28d172789f06886806bc55\n"
    "# This file is a cache directory tag created by pytest.\n"
    "# For information about cache directory tags, see:\n"
    "#\thttps://bford.info/cachedir/spec.html\n";

// The table's rows by heading: a heading line is "{Heading} — {size}", its rows follow it.
std::map<std::string, std::vector<std::string>> sections(const std::string& out) {
  std::map<std::string, std::vector<std::string>> by_heading;
  std::istringstream lines(out);
  std::string heading;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      heading.clear();
    } else if (auto dash = line.find(" \u2014 "); dash != std::string::npos && !line.starts_with(" ")) {
      heading = line.substr(0, dash);
    } else if (!heading.empty()) {
      by_heading[heading].push_back(line);
    }
  }
  return by_heading;
}

bool has_row(const std::vector<std::string>& rows, const std::string& tag, const fs::path& path) {
  for (const std::string& r : rows)
    if (r.ends_with("[" + tag + "]  " + path.string())) return true;
  return false;
}

class DiscoverE2E : public druvo::testing::DruvoHome {
 protected:
  void configure(const std::string& groups) {
    write_file(home / ".config/druvo/config.toml", "scan_dirs = [\"" + (home / "src").string() +
                                                       "\"]\nmax_depth = 8\nscan_groups = " + groups + "\n");
  }

  void projects() {
    write_file(home / "src/rusty/Cargo.toml", "[package]\nname = \"rusty\"\n");
    write_file(home / "src/rusty/src/main.rs", "fn main() {}\n");
    write_file(home / "src/rusty/target/CACHEDIR.TAG", CACHE_TAG);
    write_file(home / "src/rusty/target/.rustc_info.json", "{}");
    write_bytes(home / "src/rusty/target/debug/rusty", 300000);
    write_file(home / "src/web/package.json", "{\"name\": \"web\"}");
    write_bytes(home / "src/web/node_modules/left-pad/index.js", 5000);
    write_file(home / "src/py/pyproject.toml", "[project]\nname = \"py\"\n");
    write_file(home / "src/py/.pytest_cache/CACHEDIR.TAG", CACHE_TAG);
    write_file(home / "src/py/.pytest_cache/v/cache/lastfailed", "{}");
    write_file(home / "src/py/.pytest_cache/README.md", "# pytest cache directory #\n");
    write_bytes(home / ".cache/pip/http/a/b/blob", 70000);
    // Look-alikes that must stay out: a hand-written build folder, a hidden folder's target.
    write_file(home / "src/notes/build/todo.txt", "keep me");
    write_bytes(home / "src/.hidden/target/debug/x", 100);
  }
};

TEST_F(DiscoverE2E, ScanListsEachArtifactUnderItsHeading) {
  projects();
  configure("[\"rust\", \"node_modules\", \"build_output\", \"caches\", \"toolchains\", \"simulators\"]");
  ProcessOutput r = druvo({"scan"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto by_heading = sections(r.out);
  EXPECT_TRUE(has_row(by_heading["Rust"], "target", home / "src/rusty/target")) << r.out;
  EXPECT_TRUE(has_row(by_heading["Node Modules"], "node_modules", home / "src/web/node_modules")) << r.out;
  EXPECT_TRUE(has_row(by_heading["Build Output"], "build", home / "src/py/.pytest_cache")) << r.out;
  EXPECT_TRUE(has_row(by_heading["Caches"], "cache", home / ".cache/pip")) << r.out;
  EXPECT_EQ(r.out.find(home.path().string() + "/src/notes/build"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(home.path().string() + "/src/.hidden"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("Scanning..."), 0u) << r.err;
}

TEST_F(DiscoverE2E, GroupOptionAndConfiguredGroupsNarrowTheScan) {
  projects();
  configure("[\"node_modules\", \"caches\"]");
  ProcessOutput r = druvo({"scan"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto by_heading = sections(r.out);
  EXPECT_EQ(by_heading.count("Rust"), 0u) << r.out;
  EXPECT_EQ(by_heading.count("Build Output"), 0u) << r.out;
  EXPECT_TRUE(has_row(by_heading["Node Modules"], "node_modules", home / "src/web/node_modules")) << r.out;

  r = druvo({"scan", "-g", "caches"});
  ASSERT_EQ(r.status, 0) << r.err;
  by_heading = sections(r.out);
  EXPECT_EQ(by_heading.count("Node Modules"), 0u) << r.out;
  EXPECT_TRUE(has_row(by_heading["Caches"], "cache", home / ".cache/pip")) << r.out;
}

TEST_F(DiscoverE2E, DryRunCleanListsButKeepsEverything) {
  projects();
  configure("[\"rust\", \"node_modules\", \"build_output\"]");
  ProcessOutput r = druvo({"clean", "--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has_row(sections(r.out)["Node Modules"], "node_modules", home / "src/web/node_modules"))
      << r.out;
  EXPECT_TRUE(fs::exists(home / "src/web/node_modules/left-pad/index.js"));
  EXPECT_TRUE(fs::exists(home / "src/rusty/target/debug/rusty"));
}

}  // namespace
}  // namespace druvo
