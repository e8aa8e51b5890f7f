// Installs the build into a temporary prefix and builds the Debian package into a temporary
// folder, then checks what a user gets: the file list, the installed and the packaged programs,
// the man pages, the desktop entry and the shell completions (which must offer exactly the words
// `druvo help` lists, plus the few it does not).
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/help.h"
#include "core/timestamp.h"
#include "tests/support/clean_lock_holder.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using druvo::testing::ProcessOutput;
using druvo::testing::read_file;
using druvo::testing::run_process;
using druvo::testing::TempDir;
using druvo::testing::write_bytes;
using druvo::testing::write_file;
using Words = std::set<std::string>;

// Words the completions offer that the help text does not list.
const Words EXTRA_COMMANDS = {"--help", "--version", "-V"};
// The completion tests compare whole sets, so an option that a script offers and that is neither
// here nor in the help text fails them, and so does a word listed here that no script offers.
const Words EXTRA_OPTIONS = {"--json", "--ignore-unknown-keys", "-i", "--interactive"};
// Both the expected file list and the check of each PNG's real dimensions loop over these sizes,
// so a new icon size is added here once.
const int ICON_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The line breaks are dropped and blank lines between others are kept: "a\n\nb\n" gives "a", ""
// and "b". A final line break adds no empty line, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each character of `separators` separates on its own, so ", " cuts at commas and at spaces. Runs
// of them give no empty words: "-g, --group" becomes {"-g", "--group"}. Order and repeats are lost
// in the set.
Words split(std::string_view text, std::string_view separators) {
  Words words;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find_first_of(separators, i);
    if (end == std::string_view::npos) end = text.size();
    if (end > i) words.emplace(text.substr(i, end - i));
    i = end + 1;
  }
  return words;
}

// What the help text lists: command words, option words and group names.
struct HelpWords {
  Words commands, options, groups;
};

// Reads the help text by its layout: an unindented line ending in a colon opens a section, and an
// entry starts after exactly four spaces. A change to that layout in the help text changes what
// the completion and man page tests expect.
HelpWords help_words() {
  HelpWords h;
  std::string section;
  for (const std::string& line : lines_of(std::string(cli::HELP_TEXT))) {
    if (!line.empty() && line.back() == ':' && line[0] != ' ') {
      section = line;
      continue;
    }
    // Deeper indented lines continue a description and are passed over. The size test comes before
    // `line[4]`, since a line of just four spaces passes the first test.
    if (!line.starts_with("    ") || line.size() < 5 || line[4] == ' ') continue;
    std::string_view entry = std::string_view(line).substr(4);
    if (section == "COMMANDS:") {
      // The first double space ends the command words and starts the description: "scan  List
      // them" would give just "scan". With no double space, `find` gives npos and the whole entry
      // is split.
      for (const std::string& w : split(entry.substr(0, entry.find("  ")), ", ")) h.commands.insert(w);
    } else if (section == "OPTIONS:") {
      // Here the whole entry is split, description included, and the leading dash alone picks out
      // the options. Argument placeholders fall away, but a description word that starts with a
      // dash would count as an option.
      for (const std::string& w : split(entry, ", "))
        if (w.starts_with("-")) h.options.insert(w);
    }
  }
  std::string text(cli::HELP_TEXT);
  // 16 is the length of "Filter by group:", so `from` stands just behind the colon. The list runs
  // up to the next option entry and may wrap over several lines, which is why the line break is
  // among the separators.
  std::size_t from = text.find("Filter by group:") + 16;
  std::size_t to = text.find("\n    -", from);
  h.groups = split(std::string_view(text).substr(from, to - from), ", \n");
  return h;
}

// Union of two word sets. The left side is taken by value, so the caller's set stays as it was and
// sums can be chained; a word in both counts once.
Words operator+(Words a, const Words& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// Set difference; words of `b` that `a` lacks are ignored.
Words operator-(Words a, const Words& b) {
  for (const std::string& w : b) a.erase(w);
  return a;
}

// The files below `root`, relative to it.
Words files_below(const fs::path& root) {
  // Directories are left out, so a stray empty folder goes unnoticed while any stray file shows up
  // in the comparison.
  Words files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) files.insert(fs::relative(e.path(), root).string());
  return files;
}

// What the install step puts into a prefix.
Words expected_files() {
  // The paths are relative and without a leading slash, so the same list serves the temporary
  // prefix and, once "./usr/" is cut off, the contents of the Debian package.
  Words want = {"bin/druvo",
                "share/man/man1/druvo.1.gz",
                "share/bash-completion/completions/druvo",
                "share/zsh/vendor-completions/_druvo",
                "share/fish/vendor_completions.d/druvo.fish",
                "share/doc/druvo/copyright",
                "share/doc/druvo/changelog.gz",
                "lib/systemd/user/druvo-clean-old.service",
                "lib/systemd/user/druvo-clean-old.timer"};
#ifdef DRUVO_MENU_BIN
  // These exist only when the tray application is part of the build; the tests use the same macro
  // to decide what to check.
  want.insert({"bin/druvo_menu", "share/man/man1/druvo_menu.1.gz", "share/applications/com.druvo.app.desktop",
               "share/icons/hicolor/scalable/apps/druvo.svg"});
  for (int size : ICON_SIZES)
    want.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/druvo.png");
#endif
  return want;
}

// Looks at this exact path and does not search PATH, so callers pass absolute paths, the same ones
// they run afterwards.
bool installed(const char* tool) { return access(tool, X_OK) == 0; }

// A home with one Rust project under ~/src, for running an installed `druvo`.
struct FixtureHome {
  // Initialised before the constructor body runs, which needs the folder's path to write the
  // configuration.
  TempDir home{"install-home"};
  FixtureHome() {
    // The configuration names the fixture's own `src` by absolute path, so a scan looks at this
    // project and not at the folders of whoever runs the tests.
    write_file(home / ".config/druvo/config.toml",
               "scan_dirs = [\"" + (home / "src").string() + "\"]\nscan_groups = [\"rust\"]\n");
    write_file(home / "src/rusty/Cargo.toml", "[package]\nname = \"rusty\"\n");
    write_bytes(home / "src/rusty/target/debug/rusty", 200000);
  }
  // `args` is a copy, so the program can be put in front as the first word. Home, cargo, rustup
  // and temporary folders all point into the fixture, keeping the run away from the real ones.
  ProcessOutput run(const fs::path& druvo, std::vector<std::string> args) {
    args.insert(args.begin(), druvo.string());
    std::string h = home.path().string();
    return run_process(args,
                       {"HOME=" + h, "CARGO_HOME=" + h + "/.cargo", "RUSTUP_HOME=" + h + "/.rustup",
                        "DRUVO_TMP_DIR=" + h + "/tmp"},
                       home.path());
  }
};

// Runs an installed or unpacked `druvo` as a user would and checks its answers.
void check_program(const fs::path& druvo) {
  // Shared by the installed and the packaged program, so both must pass the same checks. The help
  // must match the compiled-in text byte for byte.
  FixtureHome fixture;
  ProcessOutput help = fixture.run(druvo, {"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, cli::HELP_TEXT);
  ProcessOutput version = fixture.run(druvo, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "druvo " DRUVO_VERSION "\n");
  ProcessOutput scan = fixture.run(druvo, {"scan"});
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.out.find("[target]  " + (fixture.home / "src/rusty/target").string() + "\n"), std::string::npos)
      << scan.out;
  ProcessOutput json = fixture.run(druvo, {"scan", "--json"});
  // A failed run stops here, before its output is handed to the parser, which throws on text that
  // is not JSON. The fixture has one project, so its target is expected at index 0.
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["targets"][0]["path"], (fixture.home / "src/rusty/target").string());
}

// The width and height a PNG file declares.
std::pair<int, int> png_size(const fs::path& file) {
  // 24 bytes are the 8 of the signature, 4 of chunk length, 4 of chunk type, then width at 16 and
  // height at 20, 4 bytes each. A shorter file or another signature gives {-1, -1}, which equals
  // no icon size.
  std::string data = read_file(file);
  if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {-1, -1};
  // PNG stores numbers with the high byte first: 00 00 01 00 is 1 << 8 = 256. Each byte is made
  // unsigned before it is widened, since a plain char of 0x80 or more may be negative and would
  // set the upper bits.
  auto be32 = [&](std::size_t at) {
    return int(std::uint8_t(data[at])) << 24 | int(std::uint8_t(data[at + 1])) << 16 |
           int(std::uint8_t(data[at + 2])) << 8 | int(std::uint8_t(data[at + 3]));
  };
  return {be32(16), be32(20)};
}

// Each test gets a prefix and an install of its own, so no test sees files another one left or
// changed.
class InstallE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion in SetUp keeps the test body from running, so the tests can count on a
    // finished install.
    ProcessOutput r = run_process({CMAKE_COMMAND, "--install", DRUVO_BUILD_DIR, "--prefix", prefix.path().string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  TempDir prefix{"install-prefix"};
};

TEST_F(InstallE2E, InstallsTheProgramsAndTheirFilesAndNothingElse) {
  // Comparing whole sets catches a file that is missing as well as one that should not be there.
  EXPECT_EQ(files_below(prefix.path()), expected_files());
  check_program(prefix / "bin/druvo");
#ifdef DRUVO_MENU_BIN
  for (int size : ICON_SIZES) {
    std::string dir = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(png_size(prefix / ("share/icons/hicolor/" + dir + "/apps/druvo.png")), std::make_pair(size, size));
  }
  std::string svg = read_file(prefix / "share/icons/hicolor/scalable/apps/druvo.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("viewBox=\"0 0 48 48\""), std::string::npos) << svg.substr(0, 400);
#endif
}

TEST_F(InstallE2E, ManPagesRenderWithoutWarningsAndCoverEveryWord) {
  if (!installed("/usr/bin/groff") || !installed("/usr/bin/man")) GTEST_SKIP() << "groff or man-db is not installed";
  std::vector<std::string> pages = {"druvo"};
#ifdef DRUVO_MENU_BIN
  pages.push_back("druvo_menu");
#endif
  TempDir work;
  // The very wide page keeps man from breaking or hyphenating lines, which could split a word
  // searched for below. The fixed locale keeps messages and characters the same on every machine.
  std::vector<std::string> env = {"LC_ALL=C.UTF-8", "MANWIDTH=2000", "MAN_DISABLE_SECCOMP=1"};
  for (const std::string& page : pages) {
    fs::path gz = prefix / ("share/man/man1/" + page + ".1.gz");
    ProcessOutput source = run_process({"/usr/bin/gzip", "-dc", gz.string()});
    ASSERT_EQ(source.status, 0) << source.err;
    write_file(work / (page + ".1"), source.out);
    // `-ww` turns on all warnings and `-z` suppresses the formatted page, so whatever reaches the
    // error stream is a complaint. groff gets the unpacked source, while man below reads the
    // compressed page itself.
    ProcessOutput groff = run_process({"/usr/bin/groff", "-ww", "-z", "-man", (work / (page + ".1")).string()}, env);
    EXPECT_EQ(groff.status, 0) << page;
    EXPECT_EQ(groff.err, "") << page;
    ProcessOutput man = run_process({"/usr/bin/man", "-l", gz.string()}, env);
    EXPECT_EQ(man.status, 0) << page;
    EXPECT_EQ(man.err, "") << page;
    EXPECT_NE(man.out.find("SYNOPSIS"), std::string::npos) << man.out;
    if (page != "druvo") continue;
    HelpWords h = help_words();
    // Configuration keys, names and headings that the page must explain beyond the words of the
    // help text.
    Words keys = {"scan_dirs", "max_age_days", "max_depth", "auto_clean_hours", "scan_groups", "menu_bar_size",
                  "menu_bar_color", "config.toml", "HOME", "EXIT STATUS", "path_base64"};
    for (const std::string& w : h.commands + h.options + h.groups + EXTRA_COMMANDS + EXTRA_OPTIONS + keys)
      EXPECT_NE(man.out.find(w), std::string::npos) << w << " is missing from the man page";
  }
}

TEST_F(InstallE2E, DesktopEntryIsValidAndFoundByItsKeywords) {
#ifndef DRUVO_MENU_BIN
  GTEST_SKIP() << "the tray application is not built";
#else
  if (!installed("/usr/bin/desktop-file-validate")) GTEST_SKIP() << "desktop-file-utils is not installed";
  fs::path entry = prefix / "share/applications/com.druvo.app.desktop";
  ProcessOutput v = run_process({"/usr/bin/desktop-file-validate", entry.string()});
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  // The validator can print warnings and still exit with 0, so its output must be empty too.
  EXPECT_EQ(v.out + v.err, "");
  std::string text = read_file(entry);
  // The line breaks on both sides make this match a whole line, not part of a longer value or of
  // another key such as GenericName.
  EXPECT_NE(text.find("\nName=Druvo\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=druvo_menu\n"), std::string::npos);
  // The icon name is the installed icon's file name.
  EXPECT_NE(text.find("\nIcon=druvo\n"), std::string::npos);
  std::size_t k = text.find("\nKeywords=");
  ASSERT_NE(k, std::string::npos);
  // "\nKeywords=" is 10 characters, so the value starts at k + 10. The search for its end starts
  // at k + 1 to get past the line break at k. With k = 100 and the next break at 130, the value is
  // the 20 characters from 110.
  Words keywords = split(text.substr(k + 10, text.find('\n', k + 1) - k - 10), ";");
  for (const char* w : {"disk", "clean", "cargo", "node_modules"}) EXPECT_EQ(keywords.count(w), 1u) << w;
#endif
}

// The value of `key` in the unit file text `unit` (the first line "key=value"), or nothing.
std::optional<std::string> unit_value(const std::string& unit, const std::string& key) {
  // The "=" is part of the prefix, so a key does not match a longer one that begins the same.
  // Sections are not looked at: a key that stood in two of them would give the earlier value.
  for (const std::string& line : lines_of(unit))
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  return std::nullopt;
}

// The daily `druvo clean-old` units: what they say, and what systemd makes of them.
void check_units(const fs::path& unit_dir, const std::string& druvo) {
  // `druvo` is the path the service must start: the prefix's program after an install,
  // /usr/bin/druvo in the package. A missing key compares as an empty optional, which fails the
  // check without throwing.
  std::string service = read_file(unit_dir / "druvo-clean-old.service");
  std::string timer = read_file(unit_dir / "druvo-clean-old.timer");
  const std::pair<const char*, const char*> service_keys[] = {{"Type", "oneshot"},
                                                               {"SuccessExitStatus", "75"},
                                                               {"Nice", "19"},
                                                               {"CPUSchedulingPolicy", "batch"},
                                                               {"IOSchedulingClass", "idle"}};
  EXPECT_EQ(unit_value(service, "ExecStart"), druvo + " clean-old");
  for (const auto& [key, value] : service_keys) EXPECT_EQ(unit_value(service, key), value) << key;
  const std::pair<const char*, const char*> timer_keys[] = {{"OnCalendar", "daily"},
                                                             {"Persistent", "true"},
                                                             {"RandomizedDelaySec", "1h"},
                                                             {"WantedBy", "timers.target"}};
  for (const auto& [key, value] : timer_keys) EXPECT_EQ(unit_value(timer, key), value) << key;
}

TEST_F(InstallE2E, CleanOldUnitsAreValidAndTheServiceRemovesOnlyOldTargets) {
  fs::path unit_dir = prefix / "lib/systemd/user";
  fs::path druvo = prefix / "bin/druvo";
  // Comes before the skip below, so the units' text is checked even on a machine without systemd.
  check_units(unit_dir, druvo.string());

  // systemd's own check, as the user's manager would load them: a runtime folder and a home of
  // the test's, the man page the units point at from the prefix.
  if (!installed("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd is not installed";
  TempDir user{"unit-user"};
  fs::create_directories(user / "run");
  // A user's runtime folder is expected to be open to its owner alone, so the mode is set outright
  // and does not depend on the umask.
  fs::permissions(user / "run", fs::perms::owner_all, fs::perm_options::replace);
  ProcessOutput verify = run_process(
      {"/usr/bin/systemd-analyze", "--user", "verify", (unit_dir / "druvo-clean-old.service").string(),
       (unit_dir / "druvo-clean-old.timer").string()},
      {"HOME=" + user.path().string(), "XDG_RUNTIME_DIR=" + (user / "run").string(),
       "MANPATH=" + (prefix / "share/man").string(), "SYSTEMD_LOG_LEVEL=notice"});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  EXPECT_EQ(verify.out + verify.err, "");

  // The service's command line, word for word, on a home with an old and a new target.
  std::optional<std::string> exec = unit_value(read_file(unit_dir / "druvo-clean-old.service"), "ExecStart");
  // Guards the dereference of `exec` below.
  ASSERT_TRUE(exec);
  std::vector<std::string> argv;
  // Splits at blanks only and knows nothing of systemd's quoting, so it fits as long as the prefix
  // path holds no spaces.
  std::istringstream words(*exec);
  for (std::string w; words >> w;) argv.push_back(w);
  FixtureHome fixture;
  // Replaces the fixture's configuration: node_modules joins the groups and the age limit becomes
  // 20 days, so that the second project is left alone for its age and not for its group.
  write_file(fixture.home / ".config/druvo/config.toml",
             "scan_dirs = [\"" + (fixture.home / "src").string() +
                 "\"]\nscan_groups = [\"rust\", \"node_modules\"]\nmax_age_days = 20\n");
  write_file(fixture.home / "src/web/package.json", "{}");
  write_bytes(fixture.home / "src/web/node_modules/a/index.js", 50000);
  // 30 * 86400 = 2,592,000 seconds back, past the limit of 20 days. The node_modules folder keeps
  // the time of its writing just now, so it counts as new.
  std::int64_t old = Timestamp::now().secs - 30 * 86400;
  // Everything below the target is aged, after the files are written, because creating an entry
  // renews its folder's time. The iterator does not yield the starting folder itself, so that one
  // is set separately.
  for (const auto& e : fs::recursive_directory_iterator(fixture.home / "src/rusty/target"))
    druvo::testing::set_mtime(e.path(), old);
  druvo::testing::set_mtime(fixture.home / "src/rusty/target", old);
  std::string h = fixture.home.path().string();
  std::vector<std::string> env = {"HOME=" + h, "DRUVO_TMP_DIR=" + h + "/tmp", "CARGO_HOME=" + h + "/.cargo",
                                  "RUSTUP_HOME=" + h + "/.rustup"};
  {
    // While the tray application's clean holds the lock: the service succeeds by its
    // SuccessExitStatus and removes nothing.
    druvo::testing::CleanLockHolder tray(fixture.home / ".config/druvo/clean.lock");
    // Without the lock the next run would really clean, and the checks of the busy case would say
    // nothing.
    ASSERT_TRUE(tray.holding());
    ProcessOutput busy = run_process(argv, env, fixture.home.path());
    // The exit status is compared with the unit's own text, so the program and the service file
    // cannot drift apart unnoticed.
    EXPECT_EQ(std::to_string(busy.status),
              unit_value(read_file(unit_dir / "druvo-clean-old.service"), "SuccessExitStatus"));
    EXPECT_NE(busy.err.find("another clean is running"), std::string::npos) << busy.err;
    EXPECT_TRUE(fs::exists(fixture.home / "src/rusty/target/debug/rusty"));
  }
  // The same command line again, after the holder's scope has ended. Now the old target must go,
  // while the project's source file and the new node_modules stay.
  ProcessOutput ran = run_process(argv, env, fixture.home.path());
  ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
  EXPECT_TRUE(ran.out.starts_with("Targets older than 20 days:\n")) << ran.out;
  EXPECT_FALSE(fs::exists(fixture.home / "src/rusty/target"));
  EXPECT_TRUE(fs::exists(fixture.home / "src/rusty/Cargo.toml"));
  EXPECT_TRUE(fs::exists(fixture.home / "src/web/node_modules/a/index.js"));
}

// The words bash completes for `line` (the word under the cursor is its last, possibly empty).
Words bash_complete(const fs::path& script, const std::string& line) {
  // Does by hand what bash does on Tab: finds the function registered with `-F` and calls it with
  // the COMP variables set. `read` drops a trailing blank, so an empty word is added for it:
  // "druvo scan -g " gives four words, COMP_CWORD 3 and COMP_POINT 14, and the function gets
  // "druvo", "" and "-g". Without a registration the shell exits with 3.
  std::string program =
      "source \"$1\"\n"
      "spec=$(complete -p druvo) || exit 3\n"
      "fn=${spec#*-F }; fn=${fn%% *}\n"
      "read -r -a COMP_WORDS <<< \"$2\"\n"
      "[[ $2 == *' ' ]] && COMP_WORDS+=('')\n"
      "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
      "COMP_LINE=$2; COMP_POINT=${#2}\n"
      "\"$fn\" druvo \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  // With `-c`, the word after the program becomes $0, so the extra "bash" makes the script $1 and
  // the line $2.
  ProcessOutput r = run_process({"/bin/bash", "--norc", "--noprofile", "-c", program, "bash", script.string(), line});
  EXPECT_EQ(r.status, 0) << r.err;
  Words words;
  // With no matches, printf still prints one empty line, which must not count as a word.
  for (const std::string& w : lines_of(r.out))
    if (!w.empty()) words.insert(w);
  return words;
}

TEST_F(InstallE2E, BashCompletesCommandsOptionsAndGroupsOfTheHelp) {
  fs::path script = prefix / "share/bash-completion/completions/druvo";
  HelpWords h = help_words();
  EXPECT_EQ(bash_complete(script, "druvo cl"), (Words{"clean", "clean-old"}));
  // The trailing space means that a new, still empty word is being completed, so everything that
  // can follow the program name is offered.
  EXPECT_EQ(bash_complete(script, "druvo "), h.commands + EXTRA_COMMANDS);
  EXPECT_EQ(bash_complete(script, "druvo scan -g "), h.groups);
  EXPECT_EQ(bash_complete(script, "druvo clean-old --group "), h.groups);
  EXPECT_EQ(bash_complete(script, "druvo clean-old -d "), Words{});
  EXPECT_EQ(bash_complete(script, "druvo clean -"),
            (Words{"-g", "--group", "-i", "--interactive", "-n", "--dry-run", "--ignore-unknown-keys"}));
  Words all;
  // The options differ by command (`clean` does not offer --json, for one), so only the three sets
  // together can equal the full list.
  for (const char* command : {"scan", "clean", "clean-old"}) all = all + bash_complete(script, std::string("druvo ") + command + " -");
  EXPECT_EQ(all, h.options + EXTRA_OPTIONS);
}

// The words fish completes for `line`.
Words fish_complete(const fs::path& script, const std::string& line) {
  ProcessOutput r = run_process({"/usr/bin/fish", "--no-config", "-c", "source $argv[1]; complete -C $argv[2]",
                                 script.string(), line});
  EXPECT_EQ(r.status, 0) << r.err;
  Words words;
  // fish prints a word, then a tab and its description if it has one. With no tab, `find` gives
  // npos and the whole line is the word.
  for (const std::string& l : lines_of(r.out)) words.insert(l.substr(0, l.find('\t')));
  return words;
}

TEST_F(InstallE2E, FishCompletesTheSameWords) {
  if (!installed("/usr/bin/fish")) GTEST_SKIP() << "fish is not installed";
  fs::path script = prefix / "share/fish/vendor_completions.d/druvo.fish";
  // `-n` only parses the script, so a syntax error shows up here and not as missing words further
  // down.
  ProcessOutput parse = run_process({"/usr/bin/fish", "--no-config", "-n", script.string()});
  EXPECT_EQ(parse.status, 0) << parse.err;
  HelpWords h = help_words();
  EXPECT_EQ(fish_complete(script, "druvo cl"), (Words{"clean", "clean-old"}));
  EXPECT_EQ(fish_complete(script, "druvo scan -g "), h.groups);
  Words all;
  for (const char* command : {"scan", "clean", "clean-old"}) all = all + fish_complete(script, std::string("druvo ") + command + " -");
  EXPECT_EQ(all, h.options + EXTRA_OPTIONS);
  // Fish offers dash words only once a dash is typed.
  Words plain;
  for (const std::string& w : h.commands)
    if (!w.starts_with("-")) plain.insert(w);
  EXPECT_EQ(fish_complete(script, "druvo "), plain);
  // The other half of the check above: after a dash, just the words that `plain` left out are
  // offered.
  EXPECT_EQ(fish_complete(script, "druvo -"), (h.commands + EXTRA_COMMANDS) - plain);
}

TEST_F(InstallE2E, ZshCompletionParsesAndNamesEveryWord) {
  if (!installed("/usr/bin/zsh")) GTEST_SKIP() << "zsh is not installed";
  fs::path script = prefix / "share/zsh/vendor-completions/_druvo";
  ProcessOutput parse = run_process({"/usr/bin/zsh", "-n", script.string()});
  EXPECT_EQ(parse.status, 0) << parse.err;
  // Unlike bash and fish, the script is not run here: zsh parses it, and the words are looked up
  // in its text.
  std::string text = read_file(script);
  // zsh's completion system reads the `#compdef` tag from the first line to learn which command
  // the file serves, so the tag must stand at position 0.
  EXPECT_EQ(text.rfind("#compdef druvo\n", 0), 0u);
  HelpWords h = help_words();
  for (const std::string& w : h.commands + h.options + h.groups + EXTRA_COMMANDS + EXTRA_OPTIONS)
    EXPECT_NE(text.find(w), std::string::npos) << w;
}

// Takes the line break off a command's output so that it can be compared or put into a file name.
// Blanks at the front stay.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Not built on the install fixture: the package is made straight from the build folder and must
// come to the same file list by itself.
TEST(PackageE2E, DebianPackageHoldsTheInstalledFilesRunsAndPassesLintian) {
  if (!installed("/usr/bin/dpkg-deb") || !installed("/usr/bin/dpkg-shlibdeps"))
    GTEST_SKIP() << "dpkg-dev is not installed";
  TempDir out{"package"};
  ProcessOutput built =
      run_process({CPACK_COMMAND, "--config", DRUVO_BUILD_DIR "/CPackConfig.cmake", "-B", out.path().string()});
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  std::string arch = trimmed(run_process({"/usr/bin/dpkg", "--print-architecture"}).out);
  // The name is put together from version and architecture, for example druvo_<version>_amd64.deb,
  // so a package with another version or architecture in its name is not found.
  fs::path deb = out / ("druvo_" DRUVO_VERSION "_" + arch + ".deb");
  ASSERT_TRUE(fs::exists(deb)) << built.out;

  // The exit status is not looked at: if the call fails and prints nothing, the empty text fails
  // the comparison that uses it.
  auto field = [&](const char* name) { return trimmed(run_process({"/usr/bin/dpkg-deb", "-f", deb.string(), name}).out); };
  EXPECT_EQ(field("Package"), "druvo");
  EXPECT_EQ(field("Version"), DRUVO_VERSION);
  EXPECT_EQ(field("Architecture"), arch);
  EXPECT_EQ(field("Section"), "utils");
  EXPECT_NE(field("Description").find("build artifacts"), std::string::npos);
  // Runtime dependencies come from the binaries themselves.
  std::string depends = field("Depends");
  for (const char* lib : {"libc6", "libstdc++6"}) EXPECT_NE(depends.find(lib), std::string::npos) << depends;
#ifdef DRUVO_MENU_BIN
  EXPECT_NE(depends.find("libqt6widgets6"), std::string::npos) << depends;
  EXPECT_EQ(field("Recommends"), "libqt6svg6");
#endif

  // Every file under /usr, owned by root, exactly the installed list.
  ProcessOutput listing = run_process({"/usr/bin/dpkg-deb", "-c", deb.string()});
  ASSERT_EQ(listing.status, 0) << listing.err;
  Words files;
  for (const std::string& line : lines_of(listing.out)) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    // A listing line has six columns split by blanks, the path last. "./usr/" is 6 characters, so
    // "./usr/bin/druvo" becomes "bin/druvo", the form expected_files() uses.
    fields >> mode >> owner >> size >> date >> time >> path;
    // Checked before folders are passed over, so they must belong to root as well.
    EXPECT_EQ(owner, "root/root") << line;
    if (mode.starts_with("d")) continue;
    ASSERT_TRUE(path.starts_with("./usr/")) << line;
    files.insert(path.substr(6));
  }
  EXPECT_EQ(files, expected_files());

  TempDir root{"unpacked"};
  ProcessOutput unpacked = run_process({"/usr/bin/dpkg-deb", "-x", deb.string(), root.path().string()});
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  // The program runs from the unpacked folder, but its units must name the final place,
  // /usr/bin/druvo, and not the temporary one.
  check_program(root / "usr/bin/druvo");
  check_units(root / "usr/lib/systemd/user", "/usr/bin/druvo");
  std::string changelog = run_process({"/usr/bin/gzip", "-dc", (root / "usr/share/doc/druvo/changelog.gz").string()}).out;
  // The newest entry stands first in a Debian changelog, so the file must open with the version
  // being built.
  EXPECT_EQ(changelog.rfind("druvo (" DRUVO_VERSION ") ", 0), 0u) << "the changelog names another version";

  // The skip comes last, so all the checks above have already run on a machine without lintian.
  if (!installed("/usr/bin/lintian")) GTEST_SKIP() << "lintian is not installed";
  ProcessOutput lint = run_process({"/usr/bin/lintian", "--fail-on", "error", deb.string()});
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  // Reports each error line as a failure of its own, next to the overall status.
  for (const std::string& line : lines_of(lint.out)) EXPECT_FALSE(line.starts_with("E: ")) << line;
  std::cout << lint.out;  // warnings, to be read in the log
}

}  // namespace
}  // namespace druvo
