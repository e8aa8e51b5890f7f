#include "cli/commands.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>

#include "cli/clean_options.h"
#include "cli/help.h"
#include "tests/support/temp_dir.h"

namespace druvo::cli {
namespace {

constexpr std::int64_t NOW = 2'000'000'000;
constexpr std::int64_t DAY = 86400;
const char* CONFIG_PATH = "/home/u/.config/druvo/config.toml";

// A pipeline over constructed targets that records what the program asked of it.
struct FakePipeline {
  Config config;
  ConfigSource source = ConfigSource::File;
  std::vector<UnknownKey> unknown_keys;
  std::vector<TargetDir> found;
  VerifiedTimes verified;
  std::vector<Config> discovered_with;
  std::vector<std::vector<TargetDir>> cleaned_all;
  std::vector<std::pair<std::vector<TargetDir>, Duration>> cleaned_old;
  int config_loads = 0;
  CleanResult result;
  LinkCensus census;
  std::vector<std::vector<TargetDir>> censused;
  // What the removal lock answers; the lock is asked only when this is set.
  std::function<CleanLockOutcome()> lock;
  int lock_asked = 0;

  Pipeline pipeline() {
    Pipeline p;
    p.load_config = [this] {
      ++config_loads;
      LoadedConfig loaded{config, source, CONFIG_PATH, source == ConfigSource::Unreadable ? "Permission denied (os error 13)" : ""};
      if (source == ConfigSource::BrokenLink) loaded.error = "broken symbolic link /home/u/.config/druvo -> /mnt/dots";
      loaded.unknown_keys = unknown_keys;
      return loaded;
    };
    p.home = [] { return std::optional<std::filesystem::path>("/home/u"); };
    p.discover = [this](const Config& c) {
      discovered_with.push_back(c);
      std::vector<TargetDir> out;
      for (const TargetDir& t : found)
        if (c.scans(t.group())) out.push_back(t);
      return out;
    };
    p.measure = [this](std::vector<TargetDir>&, std::vector<KeptDir>&) { return verified; };
    p.census = [this](const std::vector<TargetDir>& t) {
      censused.push_back(t);
      return census;
    };
    p.clean_all = [this](const std::vector<TargetDir>& t, const SecondLook&, const std::function<bool()>&) {
      cleaned_all.push_back(t);
      return result;
    };
    p.clean_old = [this](const std::vector<TargetDir>& t, const VerifiedTimes&, Duration max_age,
                         const SecondLook&, const std::function<bool()>&) {
      cleaned_old.emplace_back(t, max_age);
      return result;
    };
    p.now = [] { return Timestamp{NOW, 0}; };
    if (lock)
      p.lock_removal = [this] {
        ++lock_asked;
        return lock();
      };
    return p;
  }

  struct Run {
    int status;
    std::string out, err;
  };
  Run run(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = druvo::cli::run(args, pipeline(), out, err);
    return {status, out.str(), err.str()};
  }
};

TargetDir make(const char* path, TargetKind kind, std::uint64_t size) {
  return TargetDir{.path = path, .modified = {NOW - DAY, 0}, .size = size, .kind = kind};
}

class CommandsTest : public ::testing::Test {
 protected:
  FakePipeline fake;
  void SetUp() override {
    for (ArtifactGroup g : ALL_GROUPS) fake.config.scan_groups.emplace_back(key(g));
    fake.config.max_age_days = 7;
    fake.found = {make("/p/a/target", TargetKind::Target, 4096), make("/p/b/node_modules", TargetKind::NodeModules, 2048),
                  make("/tmp/t", TargetKind::TmpTarget, 1024)};
  }
};

TEST_F(CommandsTest, HelpAndUnknownCommands) {
  for (const char* word : {"help", "-h", "--help"}) {
    auto r = fake.run({word});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, HELP_TEXT);
    EXPECT_EQ(r.err, "");
  }
  for (const char* word : {"SCAN", "-g", "bogus"}) {
    auto r = fake.run({word, "rust"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, HELP_TEXT);
    EXPECT_EQ(r.err, std::string("Unknown command: ") + word + "\n");
  }
  EXPECT_TRUE(fake.discovered_with.empty());
}

TEST_F(CommandsTest, AnUnknownCommandIsEchoedEscaped) {
  auto r = fake.run({"\x1b]0;pwned\x07\nDone: freed 999.0G"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Unknown command: \\x1b]0;pwned\\x07\\nDone: freed 999.0G\n");
}

TEST_F(CommandsTest, HelpTextIs27Lines) {
  EXPECT_EQ(std::count(HELP_TEXT.begin(), HELP_TEXT.end(), '\n'), 27);
  EXPECT_TRUE(HELP_TEXT.starts_with("Druvo \u2014 dev artifact cleaner\n"));
}

TEST_F(CommandsTest, ScanWithGroupNarrowsDiscoveryAndCountsBeforeTheFilter) {
  auto r = fake.run({"scan", "-g", "RUST"});
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(fake.discovered_with.size(), 1u);
  EXPECT_EQ(fake.discovered_with[0].scan_groups, std::vector<std::string>{"rust"});
  EXPECT_EQ(r.err, "Scanning... found 2 targets\n");
  EXPECT_NE(r.out.find("[tmp-target]  /tmp/t"), std::string::npos);
  EXPECT_EQ(r.out.find("node_modules"), std::string::npos);
}

TEST_F(CommandsTest, CountIsTakenBeforeTheGroupFilter) {
  // Discovery may return targets of other groups (a cache found as a location, say); the count
  // reports what discovery found, the table only the named group.
  Pipeline p = fake.pipeline();
  p.discover = [&](const Config&) { return fake.found; };
  std::ostringstream out, err;
  EXPECT_EQ(run({"s", "-g", "n"}, p, out, err), 0);
  EXPECT_EQ(err.str(), "Scanning... found 3 targets\n");
  EXPECT_NE(out.str().find("Node Modules"), std::string::npos);
  EXPECT_EQ(out.str().find("Rust"), std::string::npos);
  EXPECT_NE(out.str().find("Total: 2.0K in 1 targets"), std::string::npos);
}

TEST_F(CommandsTest, UnknownOrMissingGroupWordFiltersNothing) {
  for (std::vector<std::string> args : {std::vector<std::string>{"scan", "-g", "bogus"},
                                        std::vector<std::string>{"scan", "-g"},
                                        std::vector<std::string>{"scan", "-g", "c"}}) {
    fake.discovered_with.clear();
    auto r = fake.run(args);
    EXPECT_EQ(r.err, "Scanning... found 3 targets\n");
    EXPECT_EQ(fake.discovered_with.at(0).scan_groups.size(), 6u);
  }
}

TEST_F(CommandsTest, GroupNotEnabledFindsNothing) {
  fake.config.scan_groups = {"rust"};
  auto r = fake.run({"scan", "-g", "toolchains"});
  EXPECT_TRUE(fake.discovered_with.at(0).scan_groups.empty());
  EXPECT_EQ(r.err, "Scanning... found 0 targets\n");
  EXPECT_EQ(r.out, "No targets found.\n");
}

TEST_F(CommandsTest, CleanDryRunRemovesNothing) {
  for (std::vector<std::string> args : {std::vector<std::string>{"clean", "-n", "-g", "node"},
                                        std::vector<std::string>{"c", "-g", "node", "--dry-run"}}) {
    auto r = fake.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("\n[dry-run] Would clean 2.0K from 1 dirs\n")) << r.out;
  }
  // "-n" taken as the group value names no group: refused rather than a run without a filter.
  auto r = fake.run({"clean", "-g", "-n"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("Unknown group: -n\n")) << r.err;
  EXPECT_TRUE(fake.cleaned_all.empty());
}

TEST_F(CommandsTest, CleanRemovesAndPrintsTheResult) {
  fake.result.freed = 6144;
  fake.result.removed = 2;
  fake.result.failures = {{"/tmp/t", "Permission denied (os error 13)"}};
  auto r = fake.run({"clean"});
  EXPECT_EQ(r.status, 1) << "a target was left behind";
  ASSERT_EQ(fake.cleaned_all.size(), 1u);
  EXPECT_EQ(fake.cleaned_all[0].size(), 3u);
  EXPECT_TRUE(r.out.ends_with("\nCleaning 7.0K from 3 dirs...\nDone: freed 6.0K from 2 dirs (1 errors)\n")) << r.out;
  EXPECT_EQ(r.err, "Scanning... found 3 targets\n  error: /tmp/t: Permission denied (os error 13) (nothing removed)\n");
}

// A pnpm project and its store: 1.5K of the project's 2.0K and all of the store's 1.0K are the
// same hard-linked files.
TEST_F(CommandsTest, HardLinkedFilesCountAsFreedOnlyWithTheirLastName) {
  fake.found[1].shared = 1536;
  TargetDir store = make("/h/.local/share/pnpm/store", TargetKind::Cache, 1536);
  store.shared = 1536;
  fake.found.push_back(store);
  for (const char* holder : {"/p/b/node_modules", "/h/.local/share/pnpm/store"})
    fake.census.add(holder, LinkedFile{1, 9, 1536, 2});

  auto dry = fake.run({"clean", "-n", "-g", "node"});
  EXPECT_TRUE(dry.out.ends_with("\n[dry-run] Would clean 2.0K from 1 dirs\n"
                                "Frees 512B: 1.5K of the sizes are hard links counted twice or kept by a name elsewhere\n"))
      << dry.out;

  // Both go: the census adds the shared files back once.
  fake.result.freed = 512 + 4096 + 1024 + 0;  // as the cleaner counts: sizes less shared bytes
  fake.result.removed = 4;
  fake.result.gone = {"/p/a/target", "/p/b/node_modules", "/tmp/t", "/h/.local/share/pnpm/store"};
  auto r = fake.run({"clean"});
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(fake.censused.size(), 2u);
  EXPECT_EQ(fake.censused[1].size(), 4u);
  EXPECT_TRUE(r.out.ends_with("\nCleaning 8.5K from 4 dirs...\n"
                              "Frees 7.0K: 1.5K of the sizes are hard links counted twice or kept by a name elsewhere\n"
                              "Done: freed 7.0K from 4 dirs (0 errors)\n"))
      << r.out;

  // The store was left behind: its name keeps the files.
  fake.result.freed = 512 + 4096 + 1024;
  fake.result.removed = 3;
  fake.result.gone = {"/p/a/target", "/p/b/node_modules", "/tmp/t"};
  fake.result.failures = {{"/h/.local/share/pnpm/store", "Permission denied (os error 13)"}};
  r = fake.run({"clean"});
  EXPECT_TRUE(r.out.find("Done: freed 5.5K from 3 dirs (1 errors)\n") != std::string::npos) << r.out;
}

TEST_F(CommandsTest, CleanWithNothingFound) {
  fake.found.clear();
  auto r = fake.run({"clean"});
  EXPECT_EQ(r.out, "Nothing to clean.\n");
  EXPECT_TRUE(fake.cleaned_all.empty());
}

TEST_F(CommandsTest, CleanOldZeroDaysIsAnError) {
  for (const char* days : {"0", "+0"}) {
    auto r = fake.run({"clean-old", "-d", days});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: --days must be >= 1\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fake.discovered_with.empty());
  }
}

TEST_F(CommandsTest, CleanOldBadDaysAreRefusedInsteadOfFallingBack) {
  fake.config.max_age_days = 3;
  fake.verified = {{"/p/a/target", {NOW - 30 * DAY, 0}}};
  for (const char* days : {"-3", "abc", "1.5", "", " 30", "99999999999999999999"}) {
    auto r = fake.run({"co", "-d", days});
    EXPECT_EQ(r.status, 1) << days;
    EXPECT_EQ(r.err, "Error: --days must be a whole number of days >= 1\n") << days;
    EXPECT_EQ(r.out, "") << days;
  }
  EXPECT_TRUE(fake.discovered_with.empty());
  EXPECT_TRUE(fake.cleaned_old.empty());
}

TEST_F(CommandsTest, CleanOldRefusesAConfiguredZeroButTakesTheOptionOverIt) {
  fake.config.max_age_days = 0;
  fake.verified = {{"/p/a/target", {NOW - 30 * DAY, 0}}};
  auto r = fake.run({"co"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("Error: max_age_days = 0 in ") + CONFIG_PATH +
                       " would remove every target; set it to 1 or more, or give --days\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fake.discovered_with.empty());
  EXPECT_TRUE(fake.cleaned_old.empty());

  r = fake.run({"co", "-d", "14"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Targets older than 14 days:\n")) << r.out;
  ASSERT_EQ(fake.cleaned_old.size(), 1u);
  EXPECT_EQ(fake.cleaned_old[0].second, Duration::days(14));
}

// The removal lock is asked right before removing, after the plan is printed, and never by a dry
// run. Another clean holding it ends the command with 75 and nothing removed; a lock that cannot
// be taken at all is a failure.
TEST_F(CommandsTest, RemovingCommandsRemoveOnlyUnderTheLock) {
  struct Case {
    std::vector<std::string> args;
    std::function<CleanLockOutcome()> lock;
    int status;
    std::string err;
    bool removed;
  };
  auto held = [] { return CleanLockOutcome(CleanLock(Fd())); };
  auto busy = [] { return CleanLockOutcome(CleanBusy{4242}); };
  auto broken = [] {
    return CleanLockOutcome(
        CleanLockFailed{"could not take the clean lock /r/clean.lock: Read-only file system (os error 30)"});
  };
  const Case cases[] = {
      {{"clean"}, held, 0, "", true},
      {{"clean-old"}, held, 0, "", true},
      {{"clean"}, busy, 75, "druvo: another clean is running (pid 4242); nothing was removed\n", false},
      {{"clean-old"}, busy, 75, "druvo: another clean is running (pid 4242); nothing was removed\n", false},
      {{"clean-old"}, broken, 1,
       "druvo: could not take the clean lock /r/clean.lock: Read-only file system (os error 30); nothing was "
       "removed\n",
       false},
  };
  for (const Case& c : cases) {
    fake = FakePipeline();
    SetUp();
    fake.verified = {{"/p/a/target", {NOW - 30 * DAY, 0}}};
    fake.lock = c.lock;
    auto r = fake.run(c.args);
    std::string label = c.args[0] + " " + std::to_string(c.status);
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_TRUE(r.err.ends_with(c.err)) << label << ": " << r.err;
    EXPECT_EQ(fake.lock_asked, 1) << label;
    EXPECT_EQ(fake.cleaned_all.size() + fake.cleaned_old.size(), c.removed ? 1u : 0u) << label;
    // The plan was shown either way; the line announcing the removal only when it goes ahead.
    EXPECT_NE(r.out.find("/p/a/target"), std::string::npos) << label << ": " << r.out;
    EXPECT_EQ(r.out.find("Cleaning ") != std::string::npos, c.removed) << label << ": " << r.out;
  }
  for (const char* command : {"clean", "clean-old"}) {
    fake = FakePipeline();
    SetUp();
    fake.verified = {{"/p/a/target", {NOW - 30 * DAY, 0}}};
    fake.lock = busy;
    auto r = fake.run({command, "--dry-run"});
    EXPECT_EQ(r.status, 0) << command << ": " << r.err;
    EXPECT_EQ(fake.lock_asked, 0) << command;
  }
}

// Every slip of the fingers ends a removing command before anything is scanned or removed.
TEST_F(CommandsTest, SlipsStopTheRemovingCommandsBeforeTheScan) {
  const std::string groups(GROUP_WORDS);
  const std::string help(HELP_TEXT);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {{"clean", "--help"}, 0, help, ""},
      {{"clean", "-h"}, 0, help, ""},
      {{"c", "-g", "node", "-h"}, 0, help, ""},
      {{"clean-old", "-d", "abc", "--help"}, 0, help, ""},
      {{"clean", "-g", "--help"}, 0, help, ""},
      {{"clean", "--dryrun"}, 1, help, "Unknown option: --dryrun\n"},
      {{"clean", "-N"}, 1, help, "Unknown option: -N\n"},
      {{"clean", "node"}, 1, help, "Unknown option: node\n"},
      {{"co", "-n", "14"}, 1, help, "Unknown option: 14\n"},
      {{"clean", "-d", "30"}, 1, help, "Option -d is only for clean-old\n"},
      {{"clean", "--days", "30"}, 1, help, "Option --days is only for clean-old\n"},
      {{"clean", "-g", "nodes"}, 1, "", "Unknown group: nodes\n" + groups},
      {{"clean", "-g", "c"}, 1, "", "Unknown group: c\n" + groups},
      {{"co", "--group", "s", "-d", "3"}, 1, "", "Unknown group: s\n" + groups},
      {{"clean", "-g", "node", "-g", "bogus"}, 1, "", "Unknown group: bogus\n" + groups},
      {{"clean", "-g"}, 1, "", "Missing group after -g\n" + groups},
      {{"co", "-n", "--group"}, 1, "", "Missing group after --group\n" + groups},
      {{"co", "-d"}, 1, "", "Error: --days must be a whole number of days >= 1\n"},
      {{"co", "-d", "-n"}, 1, "", "Error: --days must be a whole number of days >= 1\n"},
      {{"co", "-d", "0"}, 1, "", "Error: --days must be >= 1\n"},
      {{"co", "-d", "7", "-d", "x"}, 1, "", "Error: --days must be a whole number of days >= 1\n"},
      // The same option twice with two meanings: neither can be assumed.
      {{"clean", "-g", "node", "-g", "rust"}, 1, "", "Conflicting options: -g node and -g rust\n"},
      {{"co", "-g", "r", "-n", "--group", "caches"}, 1, "", "Conflicting options: -g r and --group caches\n"},
      {{"co", "-d", "3", "-d", "30"}, 1, "", "Conflicting options: -d 3 and -d 30\n"},
      {{"co", "--days", "30", "-n", "-d", "+3"}, 1, "", "Conflicting options: --days 30 and -d +3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = fake.run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(fake.discovered_with.empty());
  EXPECT_TRUE(fake.cleaned_all.empty());
  EXPECT_TRUE(fake.cleaned_old.empty());
}

TEST_F(CommandsTest, ABrokenConfigurationStopsTheRemovingCommandsButNotScan) {
  fake.config.scan_groups = {"rust"};  // what the file would have said had it loaded
  for (ConfigSource source : {ConfigSource::Unparsable, ConfigSource::Unreadable, ConfigSource::BrokenLink}) {
    fake.source = source;
    const std::string why =
        source == ConfigSource::Unparsable ? std::string("druvo: failed to parse ") + CONFIG_PATH + "\n"
        : source == ConfigSource::Unreadable
            ? std::string("druvo: cannot read ") + CONFIG_PATH + ": Permission denied (os error 13)\n"
            : std::string("druvo: cannot read ") + CONFIG_PATH +
                  ": broken symbolic link /home/u/.config/druvo -> /mnt/dots\n";
    for (std::vector<std::string> args : {std::vector<std::string>{"clean"}, std::vector<std::string>{"clean", "-n"},
                                          std::vector<std::string>{"clean-old", "-d", "30"}}) {
      SCOPED_TRACE(::testing::PrintToString(args));
      auto r = fake.run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, why + "Not cleaning with a broken configuration: fix or remove " + CONFIG_PATH + "\n");
    }
  }
  EXPECT_TRUE(fake.discovered_with.empty());
  EXPECT_TRUE(fake.cleaned_all.empty());
  EXPECT_TRUE(fake.cleaned_old.empty());

  // scan changes nothing, so it still shows what the defaults find, after the parse message.
  fake.source = ConfigSource::Unparsable;
  auto r = fake.run({"scan"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, std::string("druvo: failed to parse ") + CONFIG_PATH + "\nScanning... found 2 targets\n");
  // A configuration kept behind a link that leads nowhere is news to the user, not an empty file.
  fake.source = ConfigSource::BrokenLink;
  r = fake.run({"scan"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, std::string("druvo: cannot read ") + CONFIG_PATH +
                       ": broken symbolic link /home/u/.config/druvo -> /mnt/dots\nScanning... found 2 targets\n");
}

// An option given twice with one meaning is no slip.
TEST_F(CommandsTest, AnOptionRepeatedWithTheSameMeaningIsAccepted) {
  fake.verified = {{"/p/a/target", {NOW - 30 * DAY, 0}}};
  auto r = fake.run({"clean", "-g", "node", "--group", "node_modules", "-n", "-n"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(fake.discovered_with.size(), 1u);
  EXPECT_EQ(fake.discovered_with[0].scan_groups, std::vector<std::string>{"node_modules"});
  EXPECT_TRUE(fake.cleaned_all.empty()) << "a dry run";

  r = fake.run({"clean-old", "-d", "30", "--days", "+30"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(fake.cleaned_old.size(), 1u);
  EXPECT_EQ(fake.cleaned_old[0].second, Duration::days(30));
}

// A pipeline that discovers and measures at once serves the scan and both removing commands
// alone: the two separate steps are never asked, and each command gets the same list from it.
TEST_F(CommandsTest, ScanCleanAndCleanOldTakeTheirListFromDiscoveryAndMeasurementAtOnce) {
  fake.verified = {{"/p/a/target", {NOW - 30 * DAY, 0}}};
  struct Case {
    std::vector<std::string> args;
    std::size_t cleans, olds;
    std::size_t cleaned;  // targets handed to the removal
  } cases[] = {
      {{"scan"}, 0, 0, 0},
      {{"clean"}, 1, 0, 3},
      {{"clean", "-g", "node"}, 1, 0, 1},
      {{"clean-old", "-d", "7"}, 0, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    fake.cleaned_all.clear();
    fake.cleaned_old.clear();
    Pipeline p = fake.pipeline();
    int at_once = 0;
    p.discover = [](const Config&) {
      ADD_FAILURE() << "discovery asked on its own";
      return Discovery{};
    };
    p.measure = [](std::vector<TargetDir>&, std::vector<KeptDir>&) {
      ADD_FAILURE() << "measurement asked on its own";
      return VerifiedTimes{};
    };
    p.scan = [&](const Config& config) {
      ++at_once;
      std::vector<TargetDir> out;
      for (const TargetDir& t : fake.found)
        if (config.scans(t.group())) out.push_back(t);
      return std::pair{Discovery(std::move(out)), fake.verified};
    };
    std::ostringstream out, err;
    EXPECT_EQ(druvo::cli::run(c.args, p, out, err), 0) << err.str();
    EXPECT_EQ(at_once, 1);
    EXPECT_EQ(fake.cleaned_all.size(), c.cleans);
    EXPECT_EQ(fake.cleaned_old.size(), c.olds);
    if (!fake.cleaned_all.empty()) EXPECT_EQ(fake.cleaned_all[0].size(), c.cleaned);
    if (!fake.cleaned_old.empty()) EXPECT_EQ(fake.cleaned_old[0].first.size(), c.cleaned);
    if (c.args[0] == "scan") EXPECT_NE(out.str().find("/p/b/node_modules"), std::string::npos) << out.str();
  }
}

// A misspelt key leaves its default in charge: every command says so, and the removing commands
// stop unless told to go on.
TEST_F(CommandsTest, UnknownKeysAreReportedAndStopTheRemovingCommandsUnlessIgnored) {
  fake.unknown_keys = {{"scan_group", "scan_groups"}, {"theme", {}}};
  const std::string warnings = std::string("druvo: ") + CONFIG_PATH + ": unknown key scan_group (did you mean scan_groups?)\n" +
                               "druvo: " + CONFIG_PATH + ": unknown key theme\n";
  const std::string stop = std::string("Not cleaning with unknown keys in ") + CONFIG_PATH +
                           ": correct them, or give --ignore-unknown-keys to clean anyway\n";
  fake.verified = {{"/p/a/target", {NOW - 30 * DAY, 0}}};
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // standard error up to the progress line
    std::size_t cleans;
  } cases[] = {
      {{"scan"}, 0, warnings + "Scanning...", 0},
      {{"clean"}, 1, warnings + stop, 0},
      {{"clean", "-n"}, 1, warnings + stop, 0},
      {{"clean-old", "-d", "7"}, 1, warnings + stop, 0},
      {{"clean", "--ignore-unknown-keys"}, 0, warnings + "Scanning...", 1},
      {{"co", "-d", "7", "--ignore-unknown-keys", "-g", "rust"}, 0, warnings + "Scanning...", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    fake.cleaned_all.clear();
    fake.cleaned_old.clear();
    auto r = fake.run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    EXPECT_EQ(fake.cleaned_all.size() + fake.cleaned_old.size(), c.cleans);
  }
  // Without unknown keys the option changes nothing.
  fake.unknown_keys.clear();
  auto r = fake.run({"clean", "--ignore-unknown-keys"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Scanning... found 3 targets\n");
}

TEST_F(CommandsTest, ExitStatusTellsWhetherEveryTargetWentAway) {
  fake.verified = {{"/p/a/target", {NOW - 30 * DAY, 0}}};
  struct Case {
    std::vector<CleanFailure> failures;
    int status;
  };
  for (const Case& c : {Case{{}, 0}, Case{{{"/p/a/target", "Operation not permitted (os error 1)"}}, 1}}) {
    fake.result.failures = c.failures;
    EXPECT_EQ(fake.run({"clean"}).status, c.status);
    EXPECT_EQ(fake.run({"clean-old", "-d", "7"}).status, c.status);
  }
}

TEST_F(CommandsTest, ScanRootsUnderTheHomeFolderAndRelativeRootsSkipped) {
  fake.config.scan_dirs = {"~/Develop", "~", "/abs/src", "work", "./here", "~user/x", "~//y"};
  for (const char* command : {"scan", "clean"}) {
    fake.discovered_with.clear();
    auto r = fake.run({command, "-n"});
    ASSERT_EQ(fake.discovered_with.size(), 1u);
    EXPECT_EQ(fake.discovered_with[0].scan_dirs,
              (std::vector<std::filesystem::path>{"/home/u/Develop", "/home/u", "/abs/src", "/home/u/y"}));
    EXPECT_TRUE(r.err.starts_with(
        "druvo: skipping relative scan root \"work\": write it as an absolute path or start it with ~/\n"
        "druvo: skipping relative scan root \"./here\": write it as an absolute path or start it with ~/\n"
        "druvo: skipping relative scan root \"~user/x\": write it as an absolute path or start it with ~/\n"
        "Scanning..."))
        << r.err;
  }
}

TEST_F(CommandsTest, CleanOldListsOnlyVerifiedOldTargets) {
  fake.verified = {
      {"/p/a/target", {NOW - 14 * DAY, 0}},         // exactly the threshold: old
      {"/p/b/node_modules", {NOW - 14 * DAY + 1, 0}},  // one second short
  };
  auto r = fake.run({"clean-old", "--days", "14"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Targets older than 14 days:\n"
            "      4.0K   14d  [target]  /p/a/target\n"
            "1 target could not be measured, so its age is unknown and it was left alone.\n"
            "\nCleaning 4.0K from 1 dirs...\n"
            "Done: freed 0B from 0 dirs (0 errors)\n");
  ASSERT_EQ(fake.cleaned_old.size(), 1u);
  EXPECT_EQ(fake.cleaned_old[0].first.size(), 3u) << "the whole list goes to the removal";
  EXPECT_EQ(fake.cleaned_old[0].second, Duration::days(14));
  EXPECT_EQ(fake.config_loads, 2) << "the day count and the scan come from one reading of the configuration, "
                                     "the look before removal from another";
  EXPECT_EQ(fake.discovered_with.size(), 1u);
}

TEST_F(CommandsTest, CleanOldHugeDaysSaturateSoNothingIsOld) {
  fake.verified = {{"/p/a/target", {-4'000'000'000'000'000'000LL, 0}}};
  auto r = fake.run({"clean-old", "-d", "40000000000000000", "-n"});
  EXPECT_EQ(r.out,
            "No targets older than 40000000000000000 days.\n"
            "2 targets could not be measured, so their ages are unknown and they were left alone.\n");
}

TEST_F(CommandsTest, CleanOldDryRunHasNoDeviceLabelsOrHeadings) {
  fake.found.push_back(make("/sim/devices/ABC", TargetKind::Simulator, 1024));
  fake.verified = {{"/sim/devices/ABC", {NOW - 30 * DAY, 0}}};
  auto r = fake.run({"clean-old", "-d", "7", "-n"});
  EXPECT_EQ(r.out,
            "Targets older than 7 days:\n"
            "      1.0K   30d  [simulator]  /sim/devices/ABC\n"
            "3 targets could not be measured, so their ages are unknown and they were left alone.\n"
            "\n[dry-run] Would clean 1.0K from 1 dirs\n");
  EXPECT_TRUE(fake.cleaned_old.empty());
}

// A stream target that takes `room` bytes and then fails every write, as a full disk or a closed
// pipe does.
class FillingBuf : public std::streambuf {
 public:
  explicit FillingBuf(std::size_t room) : room_(room) {}
  std::string text;

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    char ch = static_cast<char>(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::size_t take = std::min<std::size_t>(room_ - text.size(), static_cast<std::size_t>(n));
    text.append(s, take);
    return static_cast<std::streamsize>(take);
  }

 private:
  std::size_t room_;
};

// A failed write of the plan means no removal starts; a failed write of anything else ends the
// run with status 1 once the work it started is done.
TEST_F(CommandsTest, AWriteErrorEndsTheRunWithStatusOneAndAFailedPlanStartsNoClean) {
  auto full_output = [&](std::vector<std::string> args) { return fake.run(args).out; };
  const std::string clean_out = full_output({"clean"});
  const std::string old_out = full_output({"clean-old", "-d", "0"});  // refused: prints nothing
  fake.cleaned_all.clear();
  fake.verified = {{"/p/a/target", {NOW - 30 * DAY, 0}}};
  const std::string clean_old_out = full_output({"clean-old", "-d", "7"});
  const std::size_t plan = clean_out.find("Done:");
  const std::size_t old_plan = clean_old_out.find("Done:");
  ASSERT_NE(plan, std::string::npos);
  ASSERT_NE(old_plan, std::string::npos);
  EXPECT_EQ(old_out, "");

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::size_t out_room, err_room;
    std::size_t cleans;  // removals started
  } cases[] = {
      {"clean, stdout full at once", {"clean"}, 0, 1000, 0},
      {"clean, plan cut short", {"clean"}, plan - 1, 1000, 0},
      {"clean, only the result line lost", {"clean"}, plan, 1000, 1},
      {"clean, stderr full", {"clean"}, 100000, 0, 0},
      {"clean-old, plan cut short", {"clean-old", "-d", "7"}, old_plan - 1, 1000, 0},
      {"clean-old, only the result line lost", {"clean-old", "-d", "7"}, old_plan, 1000, 1},
      {"scan, stdout full", {"scan"}, 0, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.cleaned_all.clear();
    fake.cleaned_old.clear();
    FillingBuf out_buf(c.out_room), err_buf(c.err_room);
    std::ostream out(&out_buf), err(&err_buf);
    EXPECT_EQ(druvo::cli::run(c.args, fake.pipeline(), out, err), 1);
    EXPECT_EQ(fake.cleaned_all.size() + fake.cleaned_old.size(), c.cleans);
    if (c.err_room > 0) {
      EXPECT_TRUE(err_buf.text.ends_with("druvo: could not write the output\n")) << err_buf.text;
    }
  }
  // Enough room everywhere: status 0, as before.
  FillingBuf out_buf(100000), err_buf(100000);
  std::ostream out(&out_buf), err(&err_buf);
  EXPECT_EQ(druvo::cli::run({"clean"}, fake.pipeline(), out, err), 0);
}

// `druvo clean | head -1`: the reader goes away while targets are being removed. The broken pipe
// must not end the process before the error lines; they still reach standard error, the lost
// output is reported, and the status tells that something was left. Run in a child whose own pipe
// loses its last reader at the exact moment the removal runs.
TEST_F(CommandsTest, AReaderThatGoesAwayDuringTheCleanStillGetsEveryErrorLine) {
  fake.result.removed = 1;
  fake.result.failures = {{"/p/b/node_modules", "Permission denied (os error 13) at /p/b/node_modules/x", true}};
  int err_pipe[2];
  ASSERT_EQ(::pipe(err_pipe), 0);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int out_pipe[2];
    if (::pipe(out_pipe) != 0 || ::dup2(out_pipe[1], 1) < 0 || ::dup2(err_pipe[1], 2) < 0) ::_exit(120);
    ::close(out_pipe[1]);
    ::close(err_pipe[0]);
    ::close(err_pipe[1]);
    Pipeline p = fake.pipeline();
    p.clean_all = [&](const std::vector<TargetDir>&, const SecondLook&, const std::function<bool()>&) {
      ::close(out_pipe[0]);  // the last reader of standard output
      return fake.result;
    };
    int status = druvo::cli::run({"clean"}, p, std::cout, std::cerr);
    std::cerr.flush();
    ::_exit(status);
  }
  ::close(err_pipe[1]);
  std::string err;
  char buf[4096];
  for (ssize_t n; (n = ::read(err_pipe[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    err.append(buf, static_cast<std::size_t>(n));
  }
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "; stderr: " << err;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(err,
            "Scanning... found 3 targets\n"
            "  error: /p/b/node_modules: Permission denied (os error 13) at /p/b/node_modules/x (partly removed)\n"
            "druvo: could not write the output\n");
}

// Three old node_modules folders on disk under a scan root, removed by the core's own removal:
// the look right before each removal sees the disk and the configuration as they are by then,
// whatever happened while the command measured.
class LookBeforeRemovalTest : public CommandsTest {
 protected:
  testing::TempDir dir{"look"};
  std::filesystem::path home = dir / "home";
  std::filesystem::path root = dir / "dev";  // outside the home folder

  void SetUp() override { fresh(); }

  // The targets as the scan found them, with nothing left of an earlier run.
  void fresh() {
    fake = FakePipeline();
    std::filesystem::remove_all(root);
    CommandsTest::SetUp();
    std::filesystem::create_directories(home);
    fake.config.scan_dirs = {root};
    fake.found.clear();
    for (const char* name : {"a", "b", "c"}) {
      std::filesystem::path t = target(name);
      testing::write_bytes(t / "dep/index.js", 4096);
      TargetDir found{
          .path = t, .modified = {NOW - 30 * DAY, 0}, .size = 4096, .kind = TargetKind::NodeModules};
      found.id = dir_id(t);
      found.under_scan_root = true;
      fake.found.push_back(found);
      // Old by the real clock too: the core's removal dates each target against its own.
      fake.verified[t] = {Timestamp::now().secs - 30 * DAY, 0};
    }
  }

  std::filesystem::path target(const char* project) const { return root / project / "node_modules"; }

  // Runs the command with `meanwhile` done while the targets are measured.
  FakePipeline::Run run(std::vector<std::string> args, const std::function<void()>& meanwhile) {
    Pipeline p = fake.pipeline();
    p.home = [this] { return std::optional<std::filesystem::path>(home); };
    p.measure = [this, meanwhile](std::vector<TargetDir>&, std::vector<KeptDir>&) {
      meanwhile();
      return fake.verified;
    };
    Pipeline real = Pipeline::real();
    p.clean_all = real.clean_all;
    p.clean_old = real.clean_old;
    std::ostringstream out, err;
    int status = druvo::cli::run(args, p, out, err);
    return {status, out.str(), err.str()};
  }

  void expect_only_kept(const char* project) {
    for (const char* name : {"a", "b", "c"})
      EXPECT_EQ(std::filesystem::exists(target(name) / "dep/index.js"), std::string_view(name) == project)
          << name;
  }
};

// A keep marker made in a small target while `clean` and `clean-old` measure the others: that
// target is refused on its own error line, the others go, and the exit status tells.
TEST_F(LookBeforeRemovalTest, AKeepMarkerMadeWhileMeasuringRefusesThatTargetOnly) {
  for (const char* command : {"clean", "clean-old"}) {
    SCOPED_TRACE(command);
    fresh();
    auto r = run({command}, [&] { testing::write_file(target("b") / ".druvokeep"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Done: freed 8.0K from 2 dirs (1 errors)\n")) << r.out;
    EXPECT_TRUE(r.err.ends_with("  error: " + target("b").native() +
                                ": marked with .druvokeep; nothing was removed\n"))
        << r.err;
    expect_only_kept("b");
  }
}

// The configuration is read again right before the removal: an exclusion saved meanwhile counts.
// A file that no longer loads leaves the one the scan ran with in charge, whose scan root still
// carries a marker made in a project folder down to the target below it.
TEST_F(LookBeforeRemovalTest, TheConfigurationIsReadAgainAndTheScansStandsInWhenItNoLongerLoads) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    const char* kept;
    std::string why;
  };
  const Case cases[] = {
      {"an exclusion saved", [this] { fake.config.exclude_dirs = {root.native() + "/c"}; }, "c",
       "excluded by exclude_dirs; nothing was removed"},
      {"the file broken, a marker in a project folder",
       [this] {
         fake.source = ConfigSource::Unparsable;
         fake.config = Config{};  // what a file that does not parse leaves: no scan root
         testing::write_file(root / "a" / ".druvokeep");
       },
       "a", "marked with .druvokeep; nothing was removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    auto r = run({"clean"}, c.meanwhile);
    EXPECT_EQ(r.status, 1);
    std::filesystem::path kept = target(c.kept);
    EXPECT_TRUE(r.err.ends_with("  error: " + kept.native() + ": " + c.why + "\n")) << r.err;
    expect_only_kept(c.kept);
  }
}

}  // namespace
}  // namespace druvo::cli

namespace druvo::cli {
namespace {

// Ctrl+C during a removal: the removal is asked to stop before its next target, the result of
// what was done is still printed, and the command ends with 130.
TEST_F(CommandsTest, CtrlCDuringARemovalStopsAfterTheTargetsInHand) {
  fake.verified = {{"/p/a/target", {NOW - 30 * DAY, 0}}, {"/p/b/node_modules", {NOW - 30 * DAY, 0}},
                   {"/tmp/t", {NOW - 30 * DAY, 0}}};
  for (std::vector<std::string> args : {std::vector<std::string>{"clean"}, std::vector<std::string>{"clean-old", "-d", "7"}}) {
    bool asked_after_signal = false;
    Pipeline p = fake.pipeline();
    auto removal = [&](const std::vector<TargetDir>& t, const std::function<bool()>& should_stop) {
      CleanResult r;
      r.add(t[0], Removed{});
      EXPECT_FALSE(should_stop());
      std::raise(SIGINT);  // the user's Ctrl+C, while the first target is in hand
      asked_after_signal = should_stop();
      return r;
    };
    p.clean_all = [&](const std::vector<TargetDir>& t, const SecondLook&, const std::function<bool()>& stop) {
      return removal(t, stop);
    };
    p.clean_old = [&](const std::vector<TargetDir>& t, const VerifiedTimes&, Duration, const SecondLook&,
                      const std::function<bool()>& stop) { return removal(t, stop); };
    std::ostringstream out, err;
    int status = druvo::cli::run(args, p, out, err);
    EXPECT_EQ(status, 130) << args[0];
    EXPECT_TRUE(asked_after_signal) << args[0];
    EXPECT_NE(err.str().find("Stopped: 2 of 3 folders were left as they were\n"), std::string::npos) << err.str();
    EXPECT_NE(out.str().find("Done: freed 4.0K from 1 dirs (0 errors)\n"), std::string::npos) << out.str();
  }
  // The program's own Ctrl+C handling is gone again once the command ended.
  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace druvo::cli
