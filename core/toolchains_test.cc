/*
 * Checks which toolchains are offered for removal and how rustup is then asked to remove them, in
 * temporary folders. RustupHome lays out the settings file and toolchain folders that removable_in
 * reads, while the pin tests write project toolchain files below scan roots. Most of the uninstall
 * tests run a shell script in place of rustup, which logs its arguments so that the exact calls
 * and their order can be compared. One last test uses a real rustup if the machine has one.
 */
#include "core/toolchains.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "tests/support/tree.h"

namespace druvo::toolchains {
namespace {

namespace fs = std::filesystem;
using testing::make_tree;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Spells a name as rustup does on the machine running the tests: "stable" becomes
// "stable-x86_64-unknown-linux-gnu" on x86-64 Linux with glibc. Expectations built with it hold on
// other hosts too.
std::string host(const std::string& channel) {
  return channel + host_suffix();
}

// A rustup home with a settings file and installed toolchain folders.
struct RustupHome {
  TempDir dir{"rustup"};
  // One level below the temporary folder, so a test can put things beside the rustup home, such as
  // the target of a link.
  fs::path home() const { return dir / "rh"; }
  void settings(const std::string& text) { write_file(home() / "settings.toml", text); }
  void install(std::initializer_list<std::string> names) {
    // Asking for "lib" creates the parents as well, so neither the home nor "toolchains" has to
    // exist beforehand.
    for (const std::string& n : names) fs::create_directories(home() / "toolchains" / n / "lib");
  }
  // The default depth of 8 lies above the search's own limit of 3, so that limit decides unless a
  // test passes less.
  std::vector<std::string> offered(const std::vector<fs::path>& roots = {}, std::size_t max_depth = 8) const {
    std::vector<std::string> out;
    for (const fs::path& p : removable_in(home(), roots, max_depth)) out.push_back(p.filename().string());
    // Sorted so that the tests do not depend on the order in which the folders are listed;
    // expected names must therefore stand in byte order, digits before letters.
    std::sort(out.begin(), out.end());
    return out;
  }
};

using Names = std::vector<std::string>;

TEST(Removable, NothingWithoutAReadableDefault) {
  // The texts fail at different steps: some parse but hold no default or one that is not a string,
  // one is broken TOML, and one is not UTF-8.
  for (const char* text : {"", "profile = \"minimal\"\n", "default_toolchain = 3\n", "default_toolchain = [",
                           "\xFF\xFE garbage", "[default_toolchain]\nx = 1\n"}) {
    RustupHome r;
    // Any usable default other than 1.70.0 would leave that toolchain on offer, so an empty list
    // shows that the settings were refused as a whole.
    r.install({host("stable"), host("1.70.0")});
    r.settings(text);
    EXPECT_EQ(r.offered(), Names{}) << text;
  }
  // No settings file at all is treated like an unusable one.
  RustupHome missing;
  missing.install({host("1.70.0")});
  EXPECT_EQ(missing.offered(), Names{});
  // An empty home must return before "settings.toml" is looked up relative to the current folder.
  EXPECT_TRUE(removable_in("", {}, 8).empty());
}

TEST(Removable, DefaultAndOverrideValuesPin) {
  RustupHome r;
  r.install({host("stable"), host("1.70.0"), host("beta"), host("nightly-2024-01-15")});
  // Only the values of overrides are pins. The key "/work/1.70.0" is a directory, so toolchain
  // 1.70.0 stays on offer although its version appears there, and the value 5 is passed over
  // without spoiling the rest.
  r.settings("default_toolchain = \"" + host("stable") +
             "\"\n[overrides]\n\"/work/1.70.0\" = \"beta\"\n\"/work/x\" = 5\n");
  EXPECT_EQ(r.offered(), (Names{host("1.70.0"), host("nightly-2024-01-15")}));
}

// Stray folders: "stable" is the default by another spelling, "--help" is no toolchain name.
TEST(Removable, NoSpellingOfTheDefaultAndNoOptionLikeFolderIsOffered) {
  RustupHome r;
  // The default is written with its host, so the bare "stable" matches only because is_pinned also
  // compares it with the host added. The two names with a leading dash are dropped before pins are
  // looked at.
  r.install({host("stable"), "stable", "1.70.0", "--help", "-x"});
  r.settings("default_toolchain = \"" + host("stable") + "\"\n");
  EXPECT_EQ(r.offered(), (Names{"1.70.0"}));
}

TEST(Removable, LinkedToolchainIsNeverOffered) {
  RustupHome r;
  // The target is relative to the link's own folder, so it leads to "custom" beside the rustup
  // home. Nothing pins "my-build", and removable_in does not test for links itself: it relies on
  // probe::subfolders to leave them out.
  make_tree(r.dir.path(), {"custom/lib/", "rh/toolchains/my-build -> ../../custom"});
  r.install({host("1.70.0")});
  r.settings("default_toolchain = \"stable\"\n");
  EXPECT_EQ(r.offered(), Names{host("1.70.0")});
}

TEST(ProjectPins, SearchStopsThreeLevelsDownAndAtMaxDepth) {
  TempDir t;
  // Levels count from the root as 0, which puts a at 1, b at 2, c at 3 and d at 4. With min(8, 3)
  // = 3 the file in c is the deepest one read.
  write_file(t / "root/a/b/c/rust-toolchain.toml", "[toolchain]\nchannel = \"1.70.0\"\n");
  write_file(t / "root/a/b/c/d/rust-toolchain.toml", "[toolchain]\nchannel = \"1.71.0\"\n");
  write_file(t / "root/rust-toolchain", "1.60\n");
  EXPECT_EQ(project_pins({t / "root"}, 8), (std::set<std::string>{"1.60", "1.70.0"}));
  EXPECT_EQ(project_pins({t / "root"}, 2), (std::set<std::string>{"1.60"}));
  // A depth of 0 still reads the root's own file, because search takes a folder's pin before it
  // compares the depth with the limit.
  EXPECT_EQ(project_pins({t / "root"}, 0), (std::set<std::string>{"1.60"}));
  EXPECT_EQ(project_pins({t / "missing"}, 8), (std::set<std::string>{}));
}

TEST(ProjectPins, HiddenBuildAndLinkedFoldersPinNothing) {
  TempDir t;
  // The pin lies in "p" at level 2, well within the limit, so only the skipping of its parent can
  // keep it out.
  for (const char* dir : {"target", "node_modules", "dist", "build", ".hidden"})
    write_file(t / "root" / dir / "p/rust-toolchain", std::string("pin-") + dir + "\n");
  write_file(t / "elsewhere/rust-toolchain", "linked\n");
  // Below a root a link is neither entered nor read. A root itself is opened without O_NOFOLLOW,
  // which is why the same link given as a root yields its pin.
  make_tree(t.path(), {"root/link -> ../elsewhere"});
  write_file(t / "root/ok/rust-toolchain", "kept\n");
  EXPECT_EQ(project_pins({t / "root"}, 8), (std::set<std::string>{"kept"}));
  // The same folder given as a root is searched.
  EXPECT_EQ(project_pins({t / "root/link"}, 8), (std::set<std::string>{"linked"}));
}

// Root reads every folder, so the search runs as an unprivileged user; the readable run is the
// control that shows the locked pin is otherwise found.
TEST(ProjectPins, UnreadableFoldersAreSkipped) {
  TempDir t;
  ::chmod(t.path().c_str(), 0755);
  write_file(t / "root/locked/rust-toolchain", "hidden-pin\n");
  write_file(t / "root/open/rust-toolchain", "seen-pin\n");
  // Packs both findings into one number: 1 for the open pin, 2 for the locked one, 3 for both.
  auto search = [&] {
    std::set<std::string> pins = project_pins({t / "root"}, 8);
    return (pins.count("seen-pin") ? 1 : 0) + (pins.count("hidden-pin") ? 2 : 0);
  };
  EXPECT_EQ(testing::run_unprivileged(search), 3);
  ::chmod((t / "root/locked").c_str(), 0);
  // Only the 2 drops out, so a folder that cannot be opened ends its own branch and not the search
  // beside it.
  EXPECT_EQ(testing::run_unprivileged(search), 1);
}

// Files from a cloned repository: a key of 40,000 parts used to overflow the parser's stack, a
// huge sparse file was reserved whole. The first is text that is no TOML, the second is absent.
TEST(ProjectPin, HostileFilesNeitherCrashNorPin) {
  std::string key = "a";
  for (int i = 0; i < 40'000; ++i) key += ".a";
  TempDir t;
  // The comment line matters: once the key is refused as TOML, pin_in_text turns to the first
  // non-empty line and stops at a comment. Without it the key itself would become the pin.
  write_file(t / "deep/rust-toolchain.toml", "# generated\n" + key + " = 1\n");
  EXPECT_EQ(project_pin(t / "deep"), std::nullopt);
  // Both names are needed, since project_pin goes on to the second file when the first gives no
  // pin.
  for (const char* name : {"rust-toolchain.toml", "rust-toolchain"}) {
    write_file(t / "huge" / name, "nightly\n");
    // Stretches the file to 100 GiB without writing data. It still begins with "nightly", so
    // reading just its head would produce a pin and fail the test.
    fs::resize_file(t / "huge" / name, 100ull << 30);
  }
  EXPECT_EQ(project_pin(t / "huge"), std::nullopt);

  RustupHome r;
  r.install({host("1.70.0")});
  // The default on the first line is well formed, but the key after it makes the whole text
  // unusable, so nothing is offered.
  r.settings("default_toolchain = \"" + host("stable") + "\"\n" + key + " = 1\n");
  EXPECT_EQ(r.offered(), Names{});
}

TEST(ProjectPin, FileForms) {
  // A null means that the file is not written, which is different from an empty file. The
  // first-line rule belongs to the text and not to the file name, so the broken
  // rust-toolchain.toml in the last row pins its first line. Text that parses as TOML never gets
  // that rule, whatever its channel holds.
  struct Case {
    const char* toml;    // rust-toolchain.toml, or null
    const char* legacy;  // rust-toolchain, or null
    std::optional<std::string> pin;
  } cases[] = {
      {"[toolchain]\nchannel = \"1.70.0\"\n", nullptr, "1.70.0"},
      {"[toolchain]\nchannel = \"1.70.0\"\n", "nightly\n", "1.70.0"},
      {"[toolchain]\ncomponents = [\"clippy\"]\n", "nightly\n", "nightly"},  // falls through
      {"[toolchain]\nchannel = 1\n", nullptr, std::nullopt},
      {nullptr, "\n\n  nightly  \r\nstable\n", "nightly"},
      {nullptr, "# comment\nnightly\n", std::nullopt},
      {nullptr, "channel = \"x\"\n", std::nullopt},  // TOML without [toolchain]: no first-line rule
      {nullptr, "[toolchain]\nchannel = \"beta\"\n", "beta"},
      {nullptr, "\n \n", std::nullopt},
      {nullptr, "\xFF\xFEnightly\n", std::nullopt},
      {"garbage = = =\n", nullptr, "garbage = = ="},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so a file from one row cannot answer for the next.
    TempDir t;
    if (c.toml) write_file(t / "rust-toolchain.toml", c.toml);
    if (c.legacy) write_file(t / "rust-toolchain", c.legacy);
    EXPECT_EQ(project_pin(t.path()), c.pin) << (c.toml ? c.toml : "") << "|" << (c.legacy ? c.legacy : "");
  }
}

TEST(Removable, ProjectPinsFromTheScanRoots) {
  RustupHome r;
  r.install({host("stable"), host("1.70.0"), host("1.71.0"), host("nightly-2024-01-15"),
             host("nightly-2024-02-01")});
  r.settings("default_toolchain = \"" + host("stable") + "\"\n");
  TempDir t;
  // Folder c is at level 3 and is read; d at level 4 is not, so 1.71.0 stays on offer in each of
  // the checks below.
  write_file(t / "src/a/b/c/rust-toolchain.toml", "[toolchain]\nchannel = \"1.70.0\"\n");
  write_file(t / "src/a/b/c/d/rust-toolchain.toml", "[toolchain]\nchannel = \"1.71.0\"\n");
  // A bare "nightly" pins both dated nightlies, since each name continues with "-" after it.
  write_file(t / "work/rust-toolchain", "nightly\n");
  EXPECT_EQ(r.offered({t / "src"}, 8),
            (Names{host("1.71.0"), host("nightly-2024-01-15"), host("nightly-2024-02-01")}));
  EXPECT_EQ(r.offered({t / "src", t / "work"}, 8), (Names{host("1.71.0")}));
  // Depth 2 ends the search above c, so 1.70.0 loses its pin, while the file directly in "work"
  // still counts.
  EXPECT_EQ(r.offered({t / "src", t / "work"}, 2), (Names{host("1.70.0"), host("1.71.0")}));
}

// "1.75" covers "1.75.0-…" because "." follows the prefix, whereas after "1.7" comes "5", so that
// is another version. Without the check on the following character, 1.7 would also hold 1.75 and
// 1.76.
TEST(IsPinned, PrefixMustEndAtADashOrDot) {
  struct Case {
    const char* name;
    const char* pin;
    bool pinned;
  } cases[] = {
      {"stable-aarch64-apple-darwin", "stable", true},
      {"1.75.0-aarch64-apple-darwin", "1.75", true},
      {"1.75.0-aarch64-apple-darwin", "1.7", false},
      {"1.76-aarch64-apple-darwin", "1.7", false},
      {"nightly-2024-01-15-x86_64-unknown-linux-gnu", "nightly", true},
      {"nightly", "nightly", true},
      {"nightlyx", "nightly", false},
      {"beta-x", "stable", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_pinned(fs::path("/r/toolchains") / c.name, {c.pin}), c.pinned) << c.name << " " << c.pin;
  // The pin does not match this name. It counts as pinned because it is not UTF-8, and what cannot
  // be read must not be offered.
  EXPECT_TRUE(is_pinned("/r/toolchains/\xFF-x", {"stable"}));
  // rustup completes a name without a host with its own: both spellings are the same toolchain.
  for (const auto& [name, pin] : {std::pair{std::string("stable"), host("stable")},
                                  std::pair{std::string("1.70.0"), host("1.70.0")},
                                  std::pair{host("stable"), std::string("stable")}})
    EXPECT_TRUE(is_pinned(fs::path("/r/toolchains") / name, {pin})) << name << " " << pin;
  EXPECT_FALSE(is_pinned("/r/toolchains/1.70.0", {host("stable")}));
  // The prefix rule works one way only: the pin has to begin the folder's name, not the folder's
  // name the pin.
  EXPECT_FALSE(is_pinned("/r/toolchains/nightly", {host("nightly-2024-01-15")}));  // another toolchain
  // A path without a last component has no name to compare and counts as pinned.
  EXPECT_TRUE(is_pinned("/", {"stable"}));
  // The trailing slash leaves an empty last component, which last_name skips. The name is
  // "1.70.0-x" and goes through the normal comparison instead of counting as unusable.
  EXPECT_FALSE(is_pinned("/r/toolchains/1.70.0-x/", {"stable"}));
}

TEST(SkipForPins, OnlyFoldersBelowTheRoot) {
  // The entry's values are path, depth, is_dir and through_link. Depth 0 exempts a root from the
  // name rules, so a hidden folder can be scanned when it is given as one.
  EXPECT_FALSE(skip_for_pins({"/r/.hidden", 0, true, false}));
  EXPECT_TRUE(skip_for_pins({"/r/.hidden", 1, true, false}));
  EXPECT_TRUE(skip_for_pins({"/r/p/target", 2, true, false}));
  EXPECT_TRUE(skip_for_pins({"/r/p/src", 2, true, true}));
  EXPECT_FALSE(skip_for_pins({"/r/p/.file", 2, false, false}));
  EXPECT_FALSE(skip_for_pins({"/r/p/src", 2, true, false}));
  // Names are compared with case, so "Target" is entered like any other folder.
  EXPECT_FALSE(skip_for_pins({"/r/p/Target", 2, true, false}));
}

TEST(ToolchainLabel, DropsTheHostTriple) {
  // Only the running host's full triple is cut off. For another host just the system part goes, so
  // "1.70.0-sparc-unknown-linux-gnu" becomes "1.70.0-sparc" and cannot be mistaken for a native
  // 1.70.0.
  struct Case {
    std::string dir;
    std::string label;
  } cases[] = {
      {host("stable"), "stable"},
      {host("nightly-2024-01-15"), "nightly-2024-01-15"},
      {"1.70.0-x86_64-apple-darwin", "1.70.0-x86_64"},
      {"1.70.0-sparc-unknown-linux-gnu", "1.70.0-sparc"},
      {"my-toolchain", "my-toolchain"},
      {"\xFFx", "toolchain"},
  };
  for (const Case& c : cases) EXPECT_EQ(label(fs::path("/r/toolchains") / c.dir), c.label) << c.dir;
  EXPECT_EQ(label("/"), "toolchain");
}

TEST(CargoHome, EnvironmentWinsAndEmptyCountsAsUnset) {
  TempDir h;
  ScopedEnv home("HOME", h.path().string());
  {
    // A relative value comes back unchanged; neither function makes it absolute. The inner block
    // ends before the next pair of variables is set up.
    ScopedEnv cargo("CARGO_HOME", "rel/cargo");
    ScopedEnv rustup("RUSTUP_HOME", "/opt/rustup");
    EXPECT_EQ(cargo_home(), fs::path("rel/cargo"));
    EXPECT_EQ(rustup_home(), fs::path("/opt/rustup"));
  }
  // One variable is empty and the other unset, and both must lead to the folder below HOME.
  ScopedEnv cargo("CARGO_HOME", "");
  ScopedEnv rustup("RUSTUP_HOME", std::nullopt);
  EXPECT_EQ(cargo_home(), h / ".cargo");
  EXPECT_EQ(rustup_home(), h / ".rustup");
}

TEST(RustupCandidates, CargoHomeFirstThenSystemPlaces) {
  std::vector<fs::path> c = rustup_candidates(fs::path("/c"));
  // Asserted rather than expected, because the lines below index up to c[3].
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0], fs::path("/c/bin/rustup"));
  EXPECT_EQ(c[1], fs::path("/opt/homebrew/bin/rustup"));
  EXPECT_EQ(c[3], fs::path("/usr/bin/rustup"));
  // Without a Cargo home just the three system places remain.
  EXPECT_EQ(rustup_candidates(std::nullopt).size(), 3u);
}

// A stand-in rustup: appends each call's arguments as one line to "args" and keeps RUSTUP_HOME
// in "env"; `toolchain list` prints `list` (by default every folder of the toolchains folder, as
// rustup lists them), every other call runs `body`.
fs::path fake_rustup(const TempDir& t, const std::string& body,
                     const std::string& list = "ls -1 \"$RUSTUP_HOME/toolchains\"") {
  // printf repeats its format for each argument, so a call is logged as "toolchain|list|" and the
  // borders between arguments stay visible. "args" is appended to and collects the calls in order;
  // "env" is overwritten and holds the home of the latest one. A `list` that exits by itself gets
  // ahead of the script's "exit 0", which is how a failing listing is made.
  fs::path p = t / "bin/rustup";
  write_file(p, "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + (t / "args").string() + "'\necho >> '" +
                    (t / "args").string() + "'\nprintf '%s' \"$RUSTUP_HOME\" > '" + (t / "env").string() +
                    "'\nif [ \"$1 $2\" = 'toolchain list' ]; then\n" + list + "\nexit 0\nfi\n" + body + "\n");
  ::chmod(p.c_str(), 0755);
  return p;
}

TEST(ToolchainUninstall, RunsRustupWithTheNameAndHome) {
  TempDir t;
  fs::path dir = t / "rh/toolchains" / host("1.70.0");
  fs::create_directories(dir);
  // The script really deletes the folder, because uninstall looks at the disk afterwards and fails
  // if it is still there.
  fs::path rustup = fake_rustup(t, "rm -r '" + dir.string() + "'");
  // The first candidate does not exist, so this also checks that the search moves on to the next.
  Status s = uninstall(dir, {t / "none/rustup", rustup}, t / "rh");
  EXPECT_TRUE(s.ok()) << s.error();
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(read_file(t / "args"), "toolchain|list|\ntoolchain|uninstall|--|" + host("1.70.0") + "|\n");
  EXPECT_EQ(read_file(t / "env"), (t / "rh").string());
}

// Folder names are outside input. A name that looks like an option reaches rustup only after
// "--"; a plain folder "stable", which rustup would complete to the default, is never handed
// over; a folder rustup does not list is never handed over either.
TEST(ToolchainUninstall, OnlyNamesRustupListsGoAfterADoubleDashAndNeverTheDefault) {
  // Only the first name carries the "(default)" mark. The plain "stable" is listed unmarked, so it
  // is held back by is_pinned completing it with the host and not by the mark.
  const std::string listing = "echo '" + host("stable") + " (default)'; printf '%s\\n' stable 1.70.0 --help";
  struct Case {
    std::string folder;
    std::string error;  // empty: removed
    std::string calls;
  } cases[] = {
      {"1.70.0", "", "toolchain|list|\ntoolchain|uninstall|--|1.70.0|\n"},
      {"--help", "", "toolchain|list|\ntoolchain|uninstall|--|--help|\n"},
      {"stable", "this is rustup's default toolchain, so it is left alone", "toolchain|list|\n"},
      {host("stable"), "this is rustup's default toolchain, so it is left alone", "toolchain|list|\n"},
      {"unlisted", "rustup does not list this toolchain, so it is left alone", "toolchain|list|\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    TempDir t;
    // removable_in would not offer "--help", but uninstall can be called with any folder and has
    // to keep its own rules.
    fs::path dir = t / "rh/toolchains" / c.folder;
    fs::create_directories(dir);
    // Removes the folder named after "--"; a name taken as an option would not get here.
    fake_rustup(t, "[ \"$3\" = -- ] || exit 9\nrm -r \"$RUSTUP_HOME/toolchains/$4\"", listing);
    Status s = uninstall(dir, {t / "bin/rustup"}, t / "rh");
    EXPECT_EQ(s.ok() ? std::string() : s.error(), c.error);
    EXPECT_EQ(read_file(t / "args"), c.calls);
    // The folder must remain exactly in the cases that expect an error.
    EXPECT_EQ(fs::exists(dir), !c.error.empty());
  }
}

TEST(ToolchainUninstall, AFailingListHandsNothingOver) {
  TempDir t;
  fs::path dir = t / "rh/toolchains/1.70.0-x";
  fs::create_directories(dir);
  // The listing fails while the uninstall body would work, so a folder that is still there proves
  // that the second call never came. The error is the listing's own line from standard error.
  fake_rustup(t, "rm -r '" + dir.string() + "'", "echo 'error: settings are broken' >&2; exit 1");
  EXPECT_EQ(uninstall(dir, {t / "bin/rustup"}, t / "rh").error(), "error: settings are broken");
  EXPECT_TRUE(fs::exists(dir));
}

TEST(ToolchainList, NamesWithoutMarkersAndNoProse) {
  // After a name only a marker in parentheses may follow. "no installed toolchains" and "--
  // --help" go on with other text, so the whole line is dropped and not just cut at the space.
  EXPECT_EQ(parse_toolchain_list("stable-x86_64-unknown-linux-gnu (active, default)\n  nightly-2024-01-15-x  \n\n"
                                 "1.70.0-x (override)\nno installed toolchains\n-- --help\n"),
            (std::vector<std::string>{"stable-x86_64-unknown-linux-gnu", "nightly-2024-01-15-x", "1.70.0-x"}));
  EXPECT_TRUE(parse_toolchain_list("").empty());
}

TEST(ToolchainUninstall, Failures) {
  // Listing works in these cases, so each failure comes from the uninstall call. The first
  // non-empty error line is passed on trimmed, and without one the message names the toolchain. An
  // exit status of 0 is not enough while the folder exists.
  struct Case {
    const char* what;
    std::string body;
    std::string message;
  } cases[] = {
      {"error line after a blank one", "printf '\\n   error: toolchain is in use  \\nmore\\n' >&2; exit 1",
       "error: toolchain is in use"},
      {"silent failure", "exit 3", "rustup toolchain uninstall 1.70.0-x failed"},
      {"killed by a signal", "kill -9 $$", "rustup toolchain uninstall 1.70.0-x failed"},
      {"success that left the folder", "echo done; exit 0",
       "rustup reported success but the toolchain is still on disk"},
  };
  for (const Case& c : cases) {
    TempDir t;
    fs::path dir = t / "rh/toolchains/1.70.0-x";
    fs::create_directories(dir);
    Status s = uninstall(dir, {fake_rustup(t, c.body)}, t / "rh");
    EXPECT_FALSE(s.ok()) << c.what;
    EXPECT_EQ(s.error(), c.message) << c.what;
  }
}

TEST(ToolchainUninstall, NothingRunsWithoutRustupOrAName) {
  TempDir t;
  fs::create_directories(t / "rh/toolchains/x");
  // Being found under the right name is not enough: probe::is_file refuses a folder, and the
  // search goes on.
  fs::create_directories(t / "bin/rustup");  // a folder is not the program
  Status s = uninstall(t / "rh/toolchains/x", {t / "bin/rustup", t / "nowhere"}, t / "rh");
  EXPECT_EQ(s.error(), "rustup is not installed, so this toolchain cannot be removed safely");
  // No program exists here either, so this message shows that the name is checked before rustup is
  // looked for.
  EXPECT_EQ(uninstall("/", {t / "nowhere"}, t / "rh").error(), "toolchain directory has no name");
  EXPECT_EQ(uninstall(t / "\xFF", {t / "nowhere"}, t / "rh").error(), "toolchain directory has no name");
  EXPECT_TRUE(fs::exists(t / "rh/toolchains/x"));
}

TEST(ToolchainUninstall, ProgramThatCannotStart) {
  TempDir t;
  // The file passes probe::is_file, but its mode is then set to 0644, so starting it fails with
  // error 13 even for root. The failure already appears at the listing, before anything could be
  // removed.
  write_file(t / "bin/rustup", "#!/bin/sh\nexit 0\n");
  ::chmod((t / "bin/rustup").c_str(), 0644);
  fs::create_directories(t / "rh/toolchains/x");
  EXPECT_EQ(uninstall(t / "rh/toolchains/x", {t / "bin/rustup"}, t / "rh").error(),
            "could not run " + (t / "bin/rustup").string() + ": Permission denied (os error 13)");
}

TEST(ToolchainUninstall, DefaultPlacesComeFromTheEnvironment) {
  TempDir t;
  fs::path dir = t / "rh/toolchains/1.70.0-x";
  fs::create_directories(dir);
  fake_rustup(t, "rm -r '" + dir.string() + "'");
  // The Cargo home's rustup is the first candidate, so the script is chosen ahead of one installed
  // in a system place.
  ScopedEnv cargo("CARGO_HOME", t.path().string());  // bin/rustup lies under it
  ScopedEnv rustup("RUSTUP_HOME", (t / "rh").string());
  Status s = uninstall(dir);
  EXPECT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(read_file(t / "env"), (t / "rh").string());
}

// The real rustup, when this machine has one, against a throw-away rustup home; the user's own
// rustup home is never named.
std::optional<fs::path> real_rustup() {
  if (const char* path = std::getenv("PATH")) {
    std::stringstream dirs(path);
    for (std::string d; std::getline(dirs, d, ':');) {
      // An empty PATH entry means the current folder to a shell; it is skipped so that no program
      // from there is picked up.
      if (d.empty()) continue;
      fs::path p = fs::path(d) / "rustup";
      // With an error code the check answers false for a folder that cannot be read instead of
      // throwing.
      std::error_code ec;
      if (fs::is_regular_file(p, ec)) return p;
    }
  }
  std::error_code ec;
  if (fs::is_regular_file("/root/.cargo/bin/rustup", ec)) return fs::path("/root/.cargo/bin/rustup");
  return std::nullopt;
}

TEST(ToolchainUninstall, RealRustupRemovesAToolchainFromATemporaryHome) {
  std::optional<fs::path> rustup = real_rustup();
  if (!rustup) GTEST_SKIP() << "no rustup on this machine; the real-program check is skipped";
  TempDir t;
  // rustup picks its role from the name it is started by, so it is reached through a link named
  // "rustup" in a throw-away Cargo home.
  fs::create_directories(t / "cargo/bin");
  // canonical makes the target absolute and resolves links; a relative path taken from PATH would
  // otherwise be looked up from the link's own folder.
  fs::create_symlink(fs::canonical(*rustup), t / "cargo/bin/rustup");
  fs::path home = t / "rustup";
  // The default names a toolchain that is not installed here, which leaves 1.70.0 as the only
  // folder and without a pin.
  write_file(home / "settings.toml",
             "version = \"12\"\ndefault_toolchain = \"" + host("stable") + "\"\nprofile = \"minimal\"\n");
  fs::path dir = home / "toolchains" / host("1.70.0");
  write_file(dir / "lib/librustc.so", "not really");
  write_file(dir / "bin/rustc", "not really");
  // uninstall passes only RUSTUP_HOME explicitly, so the throw-away Cargo home has to be set in
  // the test's own environment.
  ScopedEnv cargo("CARGO_HOME", (t / "cargo").string());
  ScopedEnv rustup_home("RUSTUP_HOME", home.string());
  // Asserted, so the real program is not started unless the offered list is exactly this folder.
  ASSERT_EQ(removable_in(home, {}, 8), std::vector<fs::path>{dir});
  Status s = uninstall(dir, {t / "cargo/bin/rustup"}, home);
  EXPECT_TRUE(s.ok()) << s.error();
  EXPECT_FALSE(fs::exists(dir));
  // Shows that the removal was limited to the toolchain and left the rest of the home in place.
  EXPECT_TRUE(fs::exists(home / "settings.toml"));
}

}  // namespace
}  // namespace druvo::toolchains
