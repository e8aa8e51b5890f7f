// Runs the built `druvo scan` over a temporary home holding real-looking projects and checks that
// each artifact is listed under its group's heading.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/druvo_home.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using druvo::testing::ProcessOutput;
using druvo::testing::write_bytes;
using druvo::testing::write_file;

// Starts the program as a child process in a home filled with small projects and judges it by what
// it prints, plus the files left after a dry run. A test must lay out its tree and write the
// configuration before it calls druvo(), because the child reads both from disk. Text output goes
// through sections() and then has_row(). The last test reads JSON instead, since it compares
// single fields and also checks that nothing beyond the wanted paths is listed.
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
    // A blank line closes the current section, so text that follows the table is not counted among
    // the last heading's rows.
    if (line.empty()) {
      heading.clear();
    } else if (auto dash = line.find(" \u2014 "); dash != std::string::npos && !line.starts_with(" ")) {
      // What stands before the first dash becomes the key: "Rust — 1 MB" is stored under "Rust". A
      // line that starts with a space is not taken for a heading, so an indented row whose path
      // contains " — " stays a row.
      heading = line.substr(0, dash);
    } else if (!heading.empty()) {
      // The key is created with its first row, so a heading without rows is absent from the map,
      // just like one that was never printed.
      by_heading[heading].push_back(line);
    }
  }
  return by_heading;
}

// Matches at the end of the row: for the tag "target" and the path /h/src/rusty/target it must end
// in "[target]  /h/src/rusty/target", with two spaces between. A row for a folder deeper inside
// that path does not match, and whatever stands before the tag is not compared.
bool has_row(const std::vector<std::string>& rows, const std::string& tag, const fs::path& path) {
  for (const std::string& r : rows)
    if (r.ends_with("[" + tag + "]  " + path.string())) return true;
  return false;
}

class DiscoverE2E : public druvo::testing::DruvoHome {
 protected:
  // `groups` is pasted in as a finished TOML array, so the caller supplies the brackets and the
  // quotes.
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
    // Lies outside home/src, the one entry in scan_dirs, so walking the project folders does not
    // lead to it.
    write_bytes(home / ".cache/pip/http/a/b/blob", 70000);
    // Look-alikes that must stay out: a hand-written build folder, a hidden folder's target.
    write_file(home / "src/notes/build/todo.txt", "keep me");
    write_bytes(home / "src/.hidden/target/debug/x", 100);
  }
};

TEST_F(DiscoverE2E, ScanListsEachArtifactUnderItsHeading) {
  projects();
  // Toolchains and simulators are switched on although this home holds none; the scan must still
  // end with status 0.
  configure("[\"rust\", \"node_modules\", \"build_output\", \"caches\", \"toolchains\", \"simulators\"]");
  ProcessOutput r = druvo({"scan"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto by_heading = sections(r.out);
  // operator[] makes an empty list for a heading that was not printed, so a missing section simply
  // fails has_row() and the output is shown.
  EXPECT_TRUE(has_row(by_heading["Rust"], "target", home / "src/rusty/target")) << r.out;
  EXPECT_TRUE(has_row(by_heading["Node Modules"], "node_modules", home / "src/web/node_modules")) << r.out;
  // The tag is the kind of artifact, not the folder's name: .pytest_cache is listed as [build] and
  // pip's folder as [cache].
  EXPECT_TRUE(has_row(by_heading["Build Output"], "build", home / "src/py/.pytest_cache")) << r.out;
  EXPECT_TRUE(has_row(by_heading["Caches"], "cache", home / ".cache/pip")) << r.out;
  // Searched for in the whole output rather than under one heading, so a look-alike fails the test
  // wherever it is listed.
  EXPECT_EQ(r.out.find(home.path().string() + "/src/notes/build"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(home.path().string() + "/src/.hidden"), std::string::npos) << r.out;
  // Position 0 means that standard error begins with this text; if it is missing, find() gives
  // npos and the check fails too.
  EXPECT_EQ(r.err.find("Scanning..."), 0u) << r.err;
}

TEST_F(DiscoverE2E, GroupOptionAndConfiguredGroupsNarrowTheScan) {
  projects();
  configure("[\"node_modules\", \"caches\"]");
  ProcessOutput r = druvo({"scan"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto by_heading = sections(r.out);
  // count() leaves the map as it is, whereas operator[] would add the very heading whose absence
  // is checked.
  EXPECT_EQ(by_heading.count("Rust"), 0u) << r.out;
  EXPECT_EQ(by_heading.count("Build Output"), 0u) << r.out;
  EXPECT_TRUE(has_row(by_heading["Node Modules"], "node_modules", home / "src/web/node_modules")) << r.out;

  // The configuration still names both groups, so it is the option that has to leave out
  // node_modules in this run.
  r = druvo({"scan", "-g", "caches"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The map has to be replaced, not added to: the lookup above left a "Node Modules" key in it,
  // which would make the count below 1.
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
  // Files deep inside are checked, since a folder that was emptied but left standing would pass a
  // check on the folder alone.
  EXPECT_TRUE(fs::exists(home / "src/web/node_modules/left-pad/index.js"));
  EXPECT_TRUE(fs::exists(home / "src/rusty/target/debug/rusty"));
}

// Poetry makes its environment itself; the other tools' folders are laid out as they write them.
// Each is listed with its label, and what stands beside them without evidence is not.
TEST_F(DiscoverE2E, ToolCachesIndexesAndPoetryEnvironmentsAsTheToolsLeaveThem) {
  const fs::path poetry = "/usr/bin/poetry";
  if (!fs::exists(poetry)) GTEST_SKIP() << "poetry is not installed (scripts/setup.sh installs python3-poetry)";
  std::string h = home.path().string();
  write_file(home / "src/app/pyproject.toml",
             "[tool.poetry]\nname = \"app\"\nversion = \"0.1.0\"\ndescription = \"\"\nauthors = [\"A <a@example.com>\"]\n"
             "\n[tool.poetry.dependencies]\npython = \"^3.8\"\n");
  ProcessOutput made = druvo::testing::run_process(
      {poetry.string(), "--no-interaction", "env", "use", "python3"},
      {"HOME=" + h, "XDG_CACHE_HOME=" + h + "/.cache", "XDG_CONFIG_HOME=" + h + "/.config",
       "POETRY_CACHE_DIR=" + h + "/.cache/pypoetry", "POETRY_VIRTUALENVS_IN_PROJECT=false",
       "POETRY_VIRTUALENVS_PATH=" + h + "/.cache/pypoetry/virtualenvs"},
      home / "src/app");
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  // Poetry picks the name of the environment's folder, so it is looked up here. The home is fresh
  // and one environment was made in it, so the loop has one candidate.
  fs::path env;
  for (const auto& e : fs::directory_iterator(home / ".cache/pypoetry/virtualenvs"))
    if (e.is_directory()) env = e.path();
  ASSERT_TRUE(fs::exists(env / "pyvenv.cfg")) << env;

  write_file(home / ".cache/huggingface/hub/models--gpt2/refs/main", "abc");
  write_bytes(home / ".cache/huggingface/hub/models--gpt2/blobs/abc", 4000);
  // Stands beside hub, and only hub may be listed: a target one level higher would take this file
  // with it.
  write_file(home / ".cache/huggingface/token", "secret");
  write_bytes(home / ".cache/JetBrains/CLion2024.2/caches/content.dat", 3000);
  write_bytes(home / ".konan/cache/linux_x64-gSTATIC/stdlib-cache/a", 2000);
  write_file(home / "src/cpp/compile_commands.json", "[]");
  write_bytes(home / "src/cpp/.cache/clangd/index/main.cc.idx", 1000);
  // Laid out as in src/cpp but without a compile_commands.json, so it must stay out of the list.
  write_bytes(home / "src/lone/.cache/clangd/index/x.idx", 1000);
  write_file(home / "src/scala/build.sbt", "scalaVersion := \"3.3.1\"\n");
  write_bytes(home / "src/scala/.bloop/scala.json", 500);
  // The counterpart of src/scala without a build.sbt, so this .bloop must stay out as well.
  write_bytes(home / "src/mill/.bloop/mill.json", 500);
  configure("[\"build_output\", \"caches\"]");

  ProcessOutput r = druvo({"scan", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json doc = nlohmann::json::parse(r.out);
  std::map<std::string, nlohmann::json> by_path;
  for (const nlohmann::json& t : doc["targets"]) by_path[t["path"]] = t;
  struct Want {
    fs::path path;
    const char* kind;
    const char* label;        // "" when none
    const char* regenerates;  // "" when none
  };
  const Want wants[] = {
      {env, "build", "", "re-installs"},
      {home / ".cache/huggingface/hub", "cache", "Hugging Face models", "re-downloads models"},
      {home / ".cache/JetBrains/CLion2024.2", "cache", "CLion2024.2 caches", "re-indexes"},
      {home / ".konan/cache", "cache", "Kotlin/Native cache", ""},
      {home / "src/cpp/.cache/clangd", "build", "", ""},
      {home / "src/scala/.bloop", "build", "", ""},
  };
  for (const Want& w : wants) {
    // Checked before the lookup, because operator[] would insert a null entry for a missing path.
    ASSERT_EQ(by_path.count(w.path.string()), 1u) << w.path << "\n" << r.out;
    const nlohmann::json& t = by_path[w.path.string()];
    EXPECT_EQ(t["kind"], w.kind) << w.path;
    // A key missing from the JSON reads as "", which is how the table's empty strings match a
    // target without a label.
    EXPECT_EQ(t.value("label", ""), w.label) << w.path;
    EXPECT_EQ(t.value("regenerates", ""), w.regenerates) << w.path;
  }
  // The six wanted paths were all found above, so a size of six proves that nothing else is
  // listed; src/lone or src/mill would make it seven.
  EXPECT_EQ(by_path.size(), std::size(wants)) << r.out;
}

}  // namespace
}  // namespace druvo
