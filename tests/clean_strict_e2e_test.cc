// The removing commands never guess: a configuration that is there but cannot be read, a key
// that no setting reads, an option given twice with two values. Each stops `clean` and
// `clean-old` before anything is removed, while `scan` says what it noticed and goes on. Also
// what the user reads afterwards: paths that cannot disguise themselves, error lines that name
// the folder that refused, and a closed output that ends nothing early.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/druvo_home.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trees.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using druvo::testing::ProcessOutput;
using druvo::testing::write_bytes;
using druvo::testing::write_file;

const char* CACHE_TAG = "Signature: 8a477f597d28d172789f06886806bc55\n";

std::set<fs::path> entries(const fs::path& root) {
  std::set<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path());
  return out;
}

class CleanStrictE2E : public druvo::testing::DruvoHome {
 protected:
  CleanStrictE2E() : DruvoHome("e2e-strict") {}

  fs::path config_file() const { return home / ".config/druvo/config.toml"; }

  // The user meant to clean node_modules only; a pip cache and a Rust target sit beside them.
  void projects() {
    write_file(home / "src/web/package.json", "{}");
    write_bytes(home / "src/web/node_modules/left-pad/index.js", 40000);
    write_file(home / "src/tool/Cargo.toml", "[package]\nname = \"tool\"\n");
    write_file(home / "src/tool/target/CACHEDIR.TAG", CACHE_TAG);
    write_bytes(home / "src/tool/target/debug/tool", 50000);
    write_bytes(home / ".cache/pip/http/blob", 30000);
  }
  std::string roots() const { return "scan_dirs = [\"" + (home / "src").string() + "\"]\n"; }

  // Runs `druvo` with standard output a pipe that nobody reads any more, as after
  // `druvo clean | head -1` once head has ended.
  ProcessOutput druvo_into_closed_pipe(const std::vector<std::string>& args) {
    ProcessOutput result;
    int out[2];
    if (::pipe(out) != 0) return result;
    ::close(out[0]);
    const fs::path err_file = home / ".err";
    std::string h = home.path().string();
    std::vector<std::string> env = {"HOME=" + h, "CARGO_HOME=" + h + "/.cargo", "RUSTUP_HOME=" + h + "/.rustup",
                                    "DRUVO_TMP_DIR=" + h + "/tmp", "PATH=/usr/bin:/bin"};
    std::vector<std::string> argv_text = {DRUVO_BIN};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (err < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err, 2) < 0) ::_exit(125);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(126);
    }
    ::close(out[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = testing::read_file(err_file);
    fs::remove(err_file);
    return result;
  }
};

// Every case leaves every file where it was: the removing commands stop with status 1 and say
// why; a scan of the same configuration warns and lists what the defaults find.
TEST_F(CleanStrictE2E, NothingIsGuessed) {
  projects();
  struct Case {
    const char* what;
    std::function<void()> configure;
    std::vector<std::string> args;
    std::string err;  // a line standard error must hold
  };
  const std::string file = config_file().string();
  const Case cases[] = {
      {"the configuration is a link to dotfiles that were moved",
       [&] {
         fs::create_directories(config_file().parent_path());
         fs::create_symlink(home / "dotfiles/druvo.toml", config_file());
       },
       {"clean"},
       "druvo: cannot read " + file + ": broken symbolic link " + file + " -> " + (home / "dotfiles/druvo.toml").string() +
           "\nNot cleaning with a broken configuration: fix or remove " + file + "\n"},
      {"the configuration folder is a link to a volume that is not mounted",
       [&] {
         fs::create_directories(home / ".config");
         fs::create_directory_symlink(home / "media/dots/druvo", home / ".config/druvo");
       },
       {"clean-old", "-d", "1"},
       "druvo: cannot read " + file + ": broken symbolic link " + (home / ".config/druvo").string() + " -> "},
      {"a misspelt key", [&] { write_file(config_file(), roots() + "scan_group = [\"node_modules\"]\n"); },
       {"clean"},
       "druvo: " + file + ": unknown key scan_group (did you mean scan_groups?)\n"
       "Not cleaning with unknown keys in " + file + ": correct them, or give --ignore-unknown-keys to clean anyway\n"},
      {"a key of another program", [&] { write_file(config_file(), roots() + "scan_groups = [\"node_modules\"]\ntheme = 1\n"); },
       {"clean-old", "-d", "1", "-n"},
       "druvo: " + file + ": unknown key theme\nNot cleaning with unknown keys in "},
      {"an alias's days and the user's days",
       [&] { write_file(config_file(), roots() + "scan_groups = [\"node_modules\", \"rust\"]\n"); },
       {"clean-old", "-d", "3", "-d", "30"},
       "Conflicting options: -d 3 and -d 30\n"},
      {"two groups", [&] { write_file(config_file(), roots() + "scan_groups = [\"node_modules\", \"rust\"]\n"); },
       {"clean", "-g", "node", "-g", "rust"},
       "Conflicting options: -g node and -g rust\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home / ".config");
    c.configure();
    const std::set<fs::path> before = entries(home.path());

    ProcessOutput r = druvo(c.args);

    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Cleaning"), std::string::npos) << r.out;
    EXPECT_EQ(entries(home.path()), before);

    // A scan changes nothing, so it goes on after the same warning.
    ProcessOutput scan = druvo({"scan"});
    EXPECT_EQ(scan.status, 0) << scan.err;
    const std::string warning = c.err.substr(0, c.err.find('\n') + 1);
    if (c.err.starts_with("druvo: ")) EXPECT_TRUE(scan.err.starts_with(warning)) << scan.err;
    EXPECT_NE(scan.out.find("Total: "), std::string::npos) << scan.out;
  }
}

// With the option the user has looked at the warning and goes on: the misspelt key's default
// (every group) applies, as the warning said it would.
TEST_F(CleanStrictE2E, IgnoreUnknownKeysCleansWithTheDefaults) {
  projects();
  write_file(config_file(), roots() + "scan_group = [\"node_modules\"]\n");
  ProcessOutput r = druvo({"clean", "--ignore-unknown-keys", "-g", "node", "-g", "n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with("druvo: " + config_file().string() +
                                ": unknown key scan_group (did you mean scan_groups?)\nScanning... found 1 targets\n"))
      << r.err;
  EXPECT_FALSE(fs::exists(home / "src/web/node_modules"));
  EXPECT_TRUE(fs::exists(home / "src/tool/target/debug/tool"));
  EXPECT_TRUE(fs::exists(home / ".cache/pip/http/blob"));
}

// `druvo clean | head -1` after head has ended: no signal ends the program, the lost output is
// reported on standard error, and a clean whose plan nobody saw never starts.
TEST_F(CleanStrictE2E, AClosedPipeIsAWriteErrorNotTheEnd) {
  projects();
  write_file(config_file(), roots() + "scan_groups = [\"node_modules\"]\n");
  for (std::vector<std::string> args : {std::vector<std::string>{"clean"}, std::vector<std::string>{"clean-old", "-d", "1"},
                                        std::vector<std::string>{"clean", "-n"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ProcessOutput r = druvo_into_closed_pipe(args);
    EXPECT_EQ(r.status, 1) << "128 + 13 would be the broken-pipe signal\n" << r.err;
    EXPECT_TRUE(r.err.ends_with("druvo: could not write the output\n")) << r.err;
    EXPECT_TRUE(fs::exists(home / "src/web/node_modules/left-pad/index.js"));
  }
}

// Folder names are outside input: a right-to-left override would show a name reversed, and a
// literal backslash would read like an escape. The table shows both escaped; --json keeps the
// exact name.
TEST_F(CleanStrictE2E, NamesCannotDisguiseThemselves) {
  const std::string reversed = "evil\u202Etxt.exe";
  const std::string slashed = "a\\x1b";
  for (const std::string& name : {reversed, slashed}) {
    write_file(home / "src" / name / "package.json", "{}");
    write_bytes(home / "src" / name / "node_modules/m/index.js", 4000);
  }
  write_file(config_file(), roots() + "scan_groups = [\"node_modules\"]\n");

  ProcessOutput r = druvo({"scan"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string src = (home / "src").string();
  EXPECT_NE(r.out.find("]  " + src + "/evil\\u202etxt.exe/node_modules\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("]  " + src + "/a\\\\x1b/node_modules\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\u202E"), std::string::npos) << r.out;

  ProcessOutput j = druvo({"scan", "--json"});
  ASSERT_EQ(j.status, 0) << j.err;
  std::set<std::string> paths;
  const nlohmann::json doc = nlohmann::json::parse(j.out);
  for (const auto& t : doc["targets"]) paths.insert(t["path"].get<std::string>());
  EXPECT_EQ(paths, (std::set<std::string>{src + "/" + reversed + "/node_modules", src + "/" + slashed + "/node_modules"}));
}

// The error line names the target, the reason, the entry deep inside that refused, and whether
// the target is gone in part.
TEST_F(CleanStrictE2E, AnErrorLineNamesWhereTheRemovalStopped) {
  write_file(home / "src/tool/Cargo.toml", "[package]\nname = \"tool\"\n");
  write_file(home / "src/tool/target/CACHEDIR.TAG", CACHE_TAG);
  write_bytes(home / "src/tool/target/.rustc_info.json", 200000);  // goes first: files before folders
  write_bytes(home / "src/tool/target/debug/deps/big", 200000);
  write_bytes(home / "src/tool/target/debug/build/x/out/lib.rlib", 1000);
  const fs::path locked = home / "src/tool/target/debug/build/x/out/lib.rlib";
  testing::ImmutableGuard guard(locked);
  if (!guard.active()) GTEST_SKIP() << "this file system or process cannot set the immutable attribute";
  write_file(config_file(), roots() + "scan_groups = [\"rust\"]\n");

  ProcessOutput r = druvo({"clean"});

  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(r.err.ends_with("  error: " + (home / "src/tool/target").string() +
                              ": Operation not permitted (os error 1) at " + locked.string() + " (partly removed)\n"))
      << r.err;
  EXPECT_TRUE(fs::exists(locked));
}

}  // namespace
}  // namespace druvo
