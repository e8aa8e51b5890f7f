// Runs the built `druvo` program with a temporary HOME and checks what a user sees.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli/help.h"
#include "tests/druvo_home.h"
#include "core/toolchains.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

using druvo::testing::write_file;

class CliE2E : public druvo::testing::DruvoHome {
 protected:
  // Runs `druvo` through a shell command line (the program's path is $0), for redirections.
  druvo::testing::ProcessOutput druvo_through_shell(const std::string& command) {
    std::string h = home.path().string();
    return druvo::testing::run_process({"/bin/sh", "-c", command, DRUVO_BIN},
                                       {"HOME=" + h, "CARGO_HOME=" + h + "/.cargo", "RUSTUP_HOME=" + h + "/.rustup"},
                                       home.path());
  }
};

TEST_F(CliE2E, HelpIsPrintedByteForByte) {
  for (const char* word : {"help", "-h", "--help"}) {
    auto r = druvo({word});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cli::HELP_TEXT);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CliE2E, UnknownCommandsExitWithStatusOne) {
  for (const char* word : {"SCAN", "-g", "-n", "cleanup"}) {
    auto r = druvo({word, "rust"});
    EXPECT_EQ(r.status, 1) << word;
    EXPECT_EQ(r.err, std::string("Unknown command: ") + word + "\n");
    EXPECT_EQ(r.out, cli::HELP_TEXT);
  }
}

TEST_F(CliE2E, ZeroDaysIsRefused) {
  auto r = druvo({"clean-old", "-n", "--days", "+0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: --days must be >= 1\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(CliE2E, BrokenConfigurationFallsBackForScanButStopsTheRemovingCommands) {
  std::string path = (home / ".config/druvo/config.toml").string();
  // No group enabled would find nothing; the broken file must fall back to defaults instead,
  // which the message proves, and a scan still succeeds.
  write_file(path, "scan_groups = []\nmax_age_days = -1\n");
  std::string message = "druvo: failed to parse " + path + "\n";
  auto scan = druvo({"scan", "-g", "toolchains"});
  EXPECT_EQ(scan.status, 0);
  EXPECT_TRUE(scan.err.starts_with(message + "Scanning... found ")) << scan.err;

  // A removing command would act on defaults the user never chose: it stops instead.
  auto r = druvo({"clean-old", "-n", "-g", "toolchains"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message + "Not cleaning with a broken configuration: fix or remove " + path + "\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(CliE2E, EmptyGroupListFindsNothing) {
  write_file(home / ".config/druvo/config.toml", "scan_groups = []\n");
  auto r = druvo({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Scanning... found 0 targets\n");
  EXPECT_EQ(r.out, "No targets found.\n");
  auto c = druvo({"clean"});
  EXPECT_EQ(c.out, "Nothing to clean.\n");
}

// A node_modules folder of a project under ~/Develop, as discovery confirms one.
void make_node_project(const std::filesystem::path& project) {
  write_file(project / "package.json", "{}");
  write_file(project / "node_modules" / "pkg" / "index.js", "module.exports = 1;");
}

// Output that cannot be written (a full disk) must not pass for a successful clean, and a clean
// whose plan could not be shown never starts.
TEST_F(CliE2E, CleanIntoAFullDeviceExitsWithStatusOneAndRemovesNothing) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  make_node_project(home / "Develop" / "app");
  auto r = druvo_through_shell("exec \"$0\" clean > /dev/full");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("druvo: could not write the output"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(home / "Develop" / "app" / "node_modules" / "pkg" / "index.js"));

  auto scan = druvo_through_shell("exec \"$0\" scan > /dev/full");
  EXPECT_EQ(scan.status, 1);
}

// Folder names are outside input: they reach the terminal escaped, one row per line.
TEST_F(CliE2E, ControlCharactersInFolderNamesAreEscaped) {
  make_node_project(home / "Develop" / "\x1b]0;pwned\x07\x1b[2J");
  make_node_project(home / "Develop" / "x\nDone: freed 999.0G from 1 dirs (0 errors)");
  make_node_project(home / "Develop" / "bad\xFF");
  auto r = druvo({"scan", "-g", "node"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\nDone"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/Develop/\\x1b]0;pwned\\x07\\x1b[2J/node_modules\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/Develop/x\\nDone: freed 999.0G from 1 dirs (0 errors)/node_modules\n"), std::string::npos);
  EXPECT_NE(r.out.find("/Develop/bad\\xff/node_modules\n"), std::string::npos) << r.out;
}

// One cloned repository with hostile files must not bring the scan down: a key of 40,000 parts
// in its toolchain file (a stack overflow in the parser before) and huge sparse files (an
// allocation of their whole size before).
TEST_F(CliE2E, HostileProjectFilesNeitherCrashNorStopTheScan) {
  std::string key = "a";
  for (int i = 0; i < 40'000; ++i) key += ".a";
  std::filesystem::path repo = home / "Develop" / "cloned";
  make_node_project(repo);
  write_file(repo / "rust-toolchain.toml", key + " = 1\n");
  for (const char* name : {"rust-toolchain", ".gitignore"}) {
    write_file(repo / "sub" / name, "x\n");
    std::filesystem::resize_file(repo / "sub" / name, 100ull << 30);
  }
  write_file(repo / "sub" / "build" / "out.o", "x");
  write_file(home / ".rustup" / "settings.toml", "default_toolchain = \"stable\"\n");
  std::filesystem::create_directories(home / ".rustup" / "toolchains" / "1.70.0");
  write_file(home / ".config" / "druvo" / "config.toml", "max_depth = 8\n" + key + " = 2\n");

  auto r = druvo({"scan"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("druvo: failed to parse"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("/Develop/cloned/node_modules\n"), std::string::npos) << r.out;
  std::filesystem::resize_file(repo / "sub" / "rust-toolchain", 0);
  std::filesystem::resize_file(repo / "sub" / ".gitignore", 0);
}

// Toolchain folders are outside input too: "--help" is never an option to rustup, and a plain
// "stable" folder, which rustup completes to the default toolchain, is never handed to it.
TEST_F(CliE2E, ToolchainFolderNamesNeverSteerRustup) {
  const std::string host_stable = "stable" + toolchains::host_suffix();
  for (const std::string& name : {std::string("--help"), std::string("stable"), std::string("1.70.0"), host_stable})
    write_file(home / ".rustup" / "toolchains" / name / "lib" / "librustc.so", "x");
  write_file(home / ".rustup" / "settings.toml", "default_toolchain = \"" + host_stable + "\"\n");
  std::filesystem::path calls = home / "calls";
  std::filesystem::path rustup = home / ".cargo" / "bin" / "rustup";
  write_file(rustup, "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + calls.string() +
                         "'\necho >> '" + calls.string() +
                         "'\nif [ \"$2\" = list ]; then\n  echo '" + host_stable +
                         " (default)'\n  ls \"$RUSTUP_HOME/toolchains\" | grep -v '^" + host_stable +
                         "$'\n  exit 0\nfi\n[ \"$3\" = -- ] || exit 9\nrm -r \"$RUSTUP_HOME/toolchains/$4\"\n");
  ::chmod(rustup.c_str(), 0755);

  auto r = druvo({"clean", "-g", "toolchains"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream in(calls);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "toolchain|list|\ntoolchain|uninstall|--|1.70.0|\n");
  EXPECT_NE(r.out.find("Done: freed"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(home / ".rustup" / "toolchains" / "1.70.0"));
  for (const std::string& name : {std::string("--help"), std::string("stable"), host_stable})
    EXPECT_TRUE(std::filesystem::exists(home / ".rustup" / "toolchains" / name)) << name;
}

}  // namespace
}  // namespace druvo
