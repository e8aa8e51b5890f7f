// Runs the built `druvo` program with a temporary HOME and checks what a user sees.
#include <gtest/gtest.h>

#include "cli/help.h"
#include "tests/druvo_home.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

using druvo::testing::write_file;

class CliE2E : public druvo::testing::DruvoHome {};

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

}  // namespace
}  // namespace druvo
