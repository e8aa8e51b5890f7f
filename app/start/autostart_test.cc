/*
 * Checks the login item in three ways: by comparing its text, by parsing the Exec value back into
 * arguments, and by real launches through gio. In the launch tests the started script writes into
 * a FIFO whose reading end the test already holds, so what arrives tells which program ran. Tests
 * that go through the home directory point HOME at a temporary folder first, which keeps the
 * user's real login item out of reach. Those that depend on gio, the desktop file validator or
 * root skip themselves when it is lacking.
 */
#include "app/start/autostart.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "app/start/updater.h"
#include "tests/support/temp_dir.h"

namespace druvo::autostart {
namespace {

namespace fs = std::filesystem;
using druvo::testing::read_file;
using druvo::testing::ScopedEnv;
using druvo::testing::TempDir;

// Compares the whole text, so a change in spacing or in the order of the keys fails too.
TEST(PlistTest, WritesTheLaunchAgentLineByLine) {
  std::string text = plist_text("/Applications/Druvo.app/Contents/MacOS/druvo_menu");
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "    <key>Label</key>\n"
            "    <string>com.druvo.app</string>\n"
            "    <key>ProgramArguments</key>\n"
            "    <array>\n"
            "        <string>/Applications/Druvo.app/Contents/MacOS/druvo_menu</string>\n"
            "    </array>\n"
            "    <key>RunAtLoad</key>\n"
            "    <true/>\n"
            "    <key>KeepAlive</key>\n"
            "    <false/>\n"
            "</dict>\n"
            "</plist>\n");
}

TEST(PlistTest, EscapesAmpersandFirstThenAngles) {
  EXPECT_EQ(escape_plist("/a&b<c>d"), "/a&amp;b&lt;c&gt;d");
  EXPECT_EQ(escape_plist("/x&amp;y"), "/x&amp;amp;y");  // escaped once more, like any "&"
  EXPECT_EQ(escape_plist("/q\"'%"), "/q\"'%");          // nothing else is touched
  // Goes through plist_text to show that the path is escaped on its way into the ProgramArguments
  // string.
  EXPECT_NE(plist_text("/a&<b>").find("<string>/a&amp;&lt;b&gt;</string>"), std::string::npos);
}

// Reads an Exec= value back the way desktops do: string escapes first, then the quoting of
// arguments, then "%%" to "%". Returns the arguments.
std::vector<std::string> parse_exec(const std::string& value) {
  std::string s;
  // First pass, the string escapes: `\\$` turns into `\$`, which the second pass reduces to `$`.
  // An unknown escape yields its second character, and a lone backslash at the end is kept.
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      char n = value[++i];
      s += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n == 's' ? ' ' : n;
    } else {
      s += value[i];
    }
  }
  std::vector<std::string> args;
  std::string cur;
  // in_arg tells an empty argument from none: `""` gives one empty string, while a run of spaces
  // gives nothing. It stays set after the closing quote until a space ends the argument.
  bool in_arg = false, quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quoted) {
      if (c == '\\' && i + 1 < s.size()) {
        cur += s[++i];
      } else if (c == '"') {
        quoted = false;
      } else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') {
        // Doubling is undone inside quotes, where quote_exec_argument puts its output. A single
        // "%" falls through and is kept.
        cur += '%';
        ++i;
      } else {
        cur += c;
      }
    } else if (c == '"') {
      quoted = in_arg = true;
    } else if (c == ' ') {
      if (in_arg) args.push_back(cur);
      cur.clear();
      in_arg = false;
    } else {
      cur += c;
      in_arg = true;
    }
  }
  // No space follows the last argument, so it is still pending here.
  if (in_arg) args.push_back(cur);
  return args;
}

// After a plain path, the entries strain different parts of the quoting: spaces, quotes, field
// codes, shell expansion, backslashes, control characters, and non-ASCII letters with shell
// operators. Just the one with "%" takes the /bin/sh form of exec_value.
const char* const AWKWARD_PATHS[] = {
    "/usr/bin/druvo_menu",
    "/home/a b/Druvo Apps/druvo_menu",
    "/tmp/\"quoted\"/it's/druvo_menu",
    "/tmp/100%/%f %u %%/druvo_menu",
    "/tmp/$HOME/`id`/druvo_menu",
    "/tmp/back\\slash\\\\two/druvo_menu",
    "/tmp/tab\there/new\nline/druvo_menu",
    "/tmp/ünï cødé/;|&<>*?#~()/druvo_menu",
};

TEST(DesktopEntryTest, ExecSurvivesAwkwardPaths) {
  for (const char* path : AWKWARD_PATHS) {
    std::string text = desktop_entry_text(path);
    std::istringstream lines(text);
    std::string line, exec;
    int exec_lines = 0;
    while (std::getline(lines, line)) {
      // rfind with position 0 can match at the start of the line alone, so this is a prefix test.
      if (line.rfind("Exec=", 0) == 0) {
        exec = line.substr(5);
        ++exec_lines;
      }
    }
    ASSERT_EQ(exec_lines, 1) << "a newline in the path must not split the entry: " << path;
    std::vector<std::string> want{path};
    if (std::string_view(path).find('%') != std::string_view::npos) {
      // The shell form reads back as four arguments, with the path last and unchanged: "%%" has
      // become "%" again.
      want = {"/bin/sh", "-c", "exec \"$0\"", path};
    }
    EXPECT_EQ(parse_exec(exec), want) << exec;
  }
}

TEST(DesktopEntryTest, ValidatorAcceptsTheEntry) {
  if (access("/usr/bin/desktop-file-validate", X_OK) != 0) GTEST_SKIP() << "desktop-file-validate is not installed";
  TempDir dir;
  for (const char* path : AWKWARD_PATHS) {
    // The name stays the same for all paths, since the validator expects the .desktop extension;
    // each round overwrites the file.
    fs::path file = dir / "com.druvo.app.desktop";
    druvo::testing::write_file(file, desktop_entry_text(path));
    auto out = druvo::testing::run_process({"/usr/bin/desktop-file-validate", file.string()});
    EXPECT_EQ(out.status, 0) << path << "\n" << out.out << out.err;
    // Looks at the printed text as well as the exit status, so a reported error fails the test
    // even if the status is 0.
    EXPECT_EQ(out.out.find("error"), std::string::npos) << path << "\n" << out.out;
  }
}

// Reads what the launched program wrote into the FIFO until it closes it, waiting at most ten
// seconds for each part. `fd` is the FIFO's reading end, opened before the launch: only a reader
// that was there when the writer came sees it leave (a reader opened later waits out the limit).
std::string read_fifo(int fd) {
  std::string got;
  // poll reports a hang-up even though just POLLIN is asked for; that is how the loop wakes when
  // the writer leaves without further data.
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      got.append(buf, std::size_t(n));
    } else if (n == 0 && !got.empty()) {
      break;  // the writer closed
    } else if (n < 0 && errno != EAGAIN) {
      // EAGAIN sends the loop back to poll, as the descriptor is non-blocking. Other read errors
      // end it with what has come so far.
      break;
    }
  }
  return got;
}

// The parameter is the name of the folder the program is put in.
class LauncherTest : public ::testing::TestWithParam<const char*> {};

// The script reports its own $0, so the text from the FIFO is the path that was really started. A
// quoting mistake shows up as a failed launch or as a different path.
TEST_P(LauncherTest, DesktopLauncherStartsExactlyThatProgram) {
  if (access("/usr/bin/gio", X_OK) != 0) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
  TempDir dir;
  fs::path folder = dir / GetParam();
  // The space in the file name makes the path need quoting whatever folder the parameter names.
  fs::path program = folder / "druvo menu";
  // '%s' keeps printf from reading a "%" in the path as a format of its own.
  druvo::testing::write_file(program, "#!/bin/sh\nprintf '%s' \"$0\" > \"$DRUVO_LAUNCH_FIFO\"\n");
  fs::permissions(program, fs::perms::owner_all);
  fs::path fifo = dir / "launched";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::path entry = dir / "com.druvo.app.desktop";
  // Calls the variant with a given executable, which skips the PATH lookup, so the entry holds the
  // full path.
  ASSERT_TRUE(set_enabled_at(true, entry, program).ok());
  // Open the reading end before the launch so the writer never blocks on a missing reader.
  int keep = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(keep, 0);
  auto launch = druvo::testing::run_process({"/usr/bin/gio", "launch", entry.string()},
                                            {"DRUVO_LAUNCH_FIFO=" + fifo.string()});
  std::string got = read_fifo(keep);
  // Closed ahead of the checks, because a failing ASSERT returns from the test at once and would
  // leave the descriptor open.
  close(keep);
  ASSERT_EQ(launch.status, 0) << launch.err;
  EXPECT_EQ(got, program.string()) << read_file(entry);
}

// The third folder holds "%" and so goes through /bin/sh; the first two are started directly from
// the quoted path.
INSTANTIATE_TEST_SUITE_P(AwkwardFolders, LauncherTest,
                         ::testing::Values("my apps \"q\" it's", "$HOME `x` back\\slash;|&", "100% %f %%u"));

TEST(LoginItemTest, EnableWritesTheEntryDisableRemovesIt) {
  TempDir home;
  ScopedEnv env("HOME", home.path().string());
  fs::path entry = home / ".config/autostart/com.druvo.app.desktop";
  EXPECT_EQ(login_item_path(), entry);
  EXPECT_EQ(plist_path(), home / "Library/LaunchAgents/com.druvo.app.plist");
  EXPECT_FALSE(is_enabled());

  ASSERT_TRUE(set_enabled(true).ok());
  EXPECT_TRUE(is_enabled());
  std::string text = read_file(entry);
  // Expects the full path in the entry, which holds as long as no PATH folder leads to the test
  // binary; otherwise login_executable would give the bare name.
  fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_NE(text.find("Exec=" + exec_value(self.string()) + "\n"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);

  ASSERT_TRUE(set_enabled(false).ok());
  EXPECT_FALSE(is_enabled());
  // Disabling when nothing is there succeeds and changes nothing.
  ASSERT_TRUE(set_enabled(false).ok());
  // Uses the entry path itself, so the check does not depend on is_enabled.
  EXPECT_FALSE(fs::exists(entry));
}

TEST(LoginItemTest, AnyFileThereCountsAsEnabled) {
  TempDir home;
  ScopedEnv env("HOME", home.path().string());
  druvo::testing::write_file(home / ".config/autostart/com.druvo.app.desktop", "not ours");
  EXPECT_TRUE(is_enabled());
}

// The item's folders do not exist yet, so this also covers their creation. The .plist extension
// picks the format, whatever platform the test runs on.
TEST(LoginItemTest, PlistFormatIsWrittenForAPlistItem) {
  TempDir dir;
  fs::path item = dir / "Library/LaunchAgents/com.druvo.app.plist";
  ASSERT_TRUE(set_enabled_at(true, item, "/opt/a&b/druvo_menu").ok());
  EXPECT_EQ(read_file(item), plist_text("/opt/a&b/druvo_menu"));
}

TEST(LoginItemTest, UnwritableHomeFailsWithTheSystemMessage) {
  TempDir home;
  // The home folder belongs to root and is not writable by others: the unprivileged child
  // cannot create ~/.config there.
  ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
  // The child's findings come back as a number that names the failed check: 10 when enabling
  // succeeded, 11 for another message, 12 when the item counts as enabled afterwards, 0 when all
  // is as expected.
  int status = druvo::testing::run_unprivileged([&] {
    setenv("HOME", home.path().c_str(), 1);
    Status s = set_enabled(true);
    if (s.ok()) return 10;
    if (s.error() != "Permission denied (os error 13)") return 11;
    return is_enabled() ? 12 : 0;
  });
  if (getuid() != 0) GTEST_SKIP() << "needs root to run the subject as another user";
  EXPECT_EQ(status, 0);
}

TEST(LoginItemTest, RemovalFailureIsReported) {
  TempDir home;
  fs::path item = home / ".config/autostart/com.druvo.app.desktop";
  ASSERT_TRUE(set_enabled_at(true, item, "/usr/bin/druvo_menu").ok());
  // Removing a file takes write permission on its folder, not on the file, so the folder is what
  // gets locked.
  ASSERT_EQ(chmod(item.parent_path().c_str(), 0555), 0);
  int status = druvo::testing::run_unprivileged([&] {
    // An empty executable will do, since the removal branch returns before using it.
    Status s = set_enabled_at(false, item, {});
    if (s.ok()) return 10;
    return s.error() == "Permission denied (os error 13)" ? 0 : 11;
  });
  // Given back before the skip and the checks below, so the folder can be cleared whichever way
  // the test ends.
  chmod(item.parent_path().c_str(), 0755);
  if (getuid() != 0) GTEST_SKIP() << "needs root to run the subject as another user";
  // The folder is root's, so the unprivileged user could not remove the entry either way.
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::exists(item));
}

TEST(UpdaterTest, NoUpdaterOnThisPlatform) { EXPECT_FALSE(Updater::start().has_value()); }

// A folder of programs: `name` written as an executable file (or a plain file when `exec` is off).
fs::path program(const fs::path& dir, const char* name = "druvo_menu", bool exec = true) {
  fs::path p = dir / name;
  druvo::testing::write_file(p, "#!/bin/sh\n");
  // Sets the mode outright: without `exec` the file is left with 0600, so is_executable_file finds
  // no execute bit.
  fs::permissions(p, exec ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  return p;
}

// Each case pairs a PATH value with the expected result: the bare name when the first executable
// hit is the running file, the full path otherwise.
TEST(LoginExecutableTest, NamesTheProgramWhenThePathFindsThisVeryProgramFirst) {
  TempDir dir;
  fs::path bin = dir / "usr/bin";
  fs::path running = program(bin);
  fs::create_directories(dir / "empty");
  fs::path other = program(dir / "other");
  fs::path plain = program(dir / "plain", "druvo_menu", false);
  fs::create_directories(dir / "links");
  // The link has the program's own name, so the lookup finds it as a candidate, and same_file then
  // sees through it to the target.
  fs::create_symlink(running, dir / "links/druvo_menu");
  const std::string b = bin.string(), e = (dir / "empty").string(), o = other.parent_path().string(),
                    pl = plain.parent_path().string(), l = (dir / "links").string();
  struct Case {
    std::string path;
    fs::path want;
  } cases[] = {
      {e + ":" + b + ":/nonexistent", "druvo_menu"},  // installed: found by name
      {pl + "::" + b, "druvo_menu"},                  // a file that cannot run is passed over
      {l, "druvo_menu"},                              // a link to the running program is it
      {o + ":" + b, running},                         // another druvo_menu comes first
      {e, running},                                   // not on the path: the build folder, say
      {"", running},
      // Relative folders mean nothing at login, even one that leads there from here and now.
      {fs::relative(bin, fs::current_path()).string(), running},
  };
  for (const Case& c : cases) EXPECT_EQ(login_executable(running, c.path), c.want) << c.path;
}

TEST(LoginExecutableTest, AProgramReplacedWhileRunningIsTakenWithoutTheDeletedMark) {
  TempDir dir;
  fs::path running = program(dir / "bin");
  // Nothing exists under this name, which is the condition for the mark to be cut.
  fs::path marked = running.string() + " (deleted)";
  // Both steps together: the mark is cut first, then the remaining name is found in the folder, so
  // the bare name comes back.
  EXPECT_EQ(login_executable(marked, (dir / "bin").string()), "druvo_menu");
  // With no PATH to search, the result is the full path less its mark.
  EXPECT_EQ(login_executable(marked, ""), running);
  // A real file whose name ends so is that file.
  fs::path odd = program(dir / "odd", "druvo_menu (deleted)");
  EXPECT_EQ(login_executable(odd, ""), odd);
}

TEST(LoginExecutableTest, LauncherStartsTheProgramNamedInTheEntryThroughThePath) {
  if (access("/usr/bin/gio", X_OK) != 0) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
  TempDir dir;
  fs::path bin = dir / "prefix/bin";
  fs::path running = bin / "druvo_menu";
  // Writes a fixed word and not $0, because the question here is whether the bare name is found at
  // all.
  druvo::testing::write_file(running, "#!/bin/sh\nprintf installed > \"$DRUVO_LAUNCH_FIFO\"\n");
  fs::permissions(running, fs::perms::owner_all);
  fs::path exe = login_executable(running, bin.string());
  // Stops here on a full path, since the launch below would then prove nothing about the lookup.
  ASSERT_EQ(exe, "druvo_menu");
  fs::path fifo = dir / "launched";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::path entry = dir / "com.druvo.app.desktop";
  ASSERT_TRUE(set_enabled_at(true, entry, exe).ok());
  // The name holds no "%", so the value is the quoted name alone, without the shell form.
  EXPECT_NE(read_file(entry).find("\nExec=\"druvo_menu\"\n"), std::string::npos) << read_file(entry);
  int keep = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(keep, 0);
  // The entry holds no folder, so the launcher has to find druvo_menu through the PATH it is given
  // here; the program's folder comes first in it.
  auto launch = druvo::testing::run_process({"/usr/bin/gio", "launch", entry.string()},
                                            {"DRUVO_LAUNCH_FIFO=" + fifo.string(), "PATH=" + bin.string() + ":/usr/bin:/bin"});
  std::string got = read_fifo(keep);
  close(keep);
  ASSERT_EQ(launch.status, 0) << launch.err;
  EXPECT_EQ(got, "installed");
}

}  // namespace
}  // namespace druvo::autostart
