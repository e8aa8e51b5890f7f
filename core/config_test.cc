/*
 * Runs the configuration code against real files under a temporary home folder. HOME points at
 * that folder, so the defaults, the load and the save resolve their paths there without being
 * passed one. Loading tests put a file, folder or link in place, then check the settings returned,
 * the source reported and the text on stderr. Saving tests read the file back, or load it again,
 * because a save returns nothing that would tell whether it worked.
 */
#include "core/config.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/atomic_write.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using druvo::testing::read_file;
using druvo::testing::ScopedEnv;
using druvo::testing::TempDir;
using druvo::testing::write_file;

// GoogleTest builds a new fixture object for each test, so the tests don't share these members.
class ConfigTest : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in declaration order, and both `env` and
  // `file` are built from `home`.
  TempDir home{"home"};
  ScopedEnv env{"HOME", home.path().string()};
  fs::path file = home / ".config/druvo/config.toml";

  // Loads with `text` as the file and returns the configuration and what went to stderr.
  std::pair<Config, std::string> load_text(const std::string& text) {
    write_file(file, text);
    ::testing::internal::CaptureStderr();
    Config c = Config::load();
    // Fetching the captured text also ends the capture, so this has to come after the load and
    // happen once per capture.
    return {c, ::testing::internal::GetCapturedStderr()};
  }
};

TEST_F(ConfigTest, DefaultsWithoutCandidates) {
  Config c = Config::defaults();
  // With no candidate folder present, "Develop" is the fallback even though it does not exist on
  // disk. The worktrees folder is absent too, so nothing follows it.
  EXPECT_EQ(c.scan_dirs, std::vector<fs::path>{home / "Develop"});
  EXPECT_EQ(c.max_age_days, 7u);
  EXPECT_EQ(c.max_depth, 8u);
  EXPECT_EQ(c.auto_clean_hours, 0u);
  EXPECT_EQ(c.scan_groups,
            (std::vector<std::string>{"rust", "node_modules", "build_output", "caches", "toolchains", "simulators"}));
  EXPECT_TRUE(c.menu_bar_size);
  EXPECT_TRUE(c.menu_bar_color);
}

TEST_F(ConfigTest, DefaultScanDirsAreProbedInOrder) {
  // Created in another order than SCAN_DIR_CANDIDATES lists them: the result must follow the list,
  // where "Projects" comes before "code".
  fs::create_directories(home / "code");
  fs::create_directories(home / "Projects");
  fs::create_directories(home / "Documents/GitHub");
  fs::create_directory_symlink(home / "Projects", home / "repos");  // same folder as Projects
  write_file(home / "src", "a file, not a folder");
  fs::create_directories(home / ".aid/worktrees");
  Config c = Config::defaults();
  // "repos" resolves to the canonical path already taken for "Projects" and is dropped, and "src"
  // fails the folder check. The worktrees folder is appended after the probing, so it comes last.
  EXPECT_EQ(c.scan_dirs, (std::vector<fs::path>{home / "Projects", home / "code", home / "Documents/GitHub",
                                                home / ".aid/worktrees"}));
}

TEST_F(ConfigTest, WorktreesLinkIsNotAppended) {
  fs::create_directories(home / "elsewhere");
  fs::create_directories(home / ".aid");
  // The defaults use lstat here, which describes the link itself and not the folder it leads to,
  // so the S_ISDIR test fails.
  fs::create_directory_symlink(home / "elsewhere", home / ".aid/worktrees");
  EXPECT_EQ(Config::defaults().scan_dirs, std::vector<fs::path>{home / "Develop"});
}

TEST_F(ConfigTest, ScanDirsInDropsCaseInsensitiveDuplicates) {
  // Two names whose canonical paths differ only by case count once, as on a case-insensitive volume.
  fs::create_directories(home / "real/Projects");
  fs::create_directories(home / "real/projects");
  fs::create_directory_symlink(home / "real/Projects", home / "A");
  fs::create_directory_symlink(home / "real/projects", home / "B");
  // "A" and "B" resolve to real/Projects and real/projects, which are equal once lower-cased, so
  // the first one wins. The path returned is the joined home/A, not the canonical one.
  EXPECT_EQ(scan_dirs_in(home.path(), {"A", "B", "missing"}), std::vector<fs::path>{home / "A"});
}

TEST_F(ConfigTest, MissingFileGivesDefaultsSilently) {
  ::testing::internal::CaptureStderr();
  Config c = Config::load();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(c, Config::defaults());
}

TEST_F(ConfigTest, PartialFilesKeepDefaultsForAbsentKeys) {
  auto [c, err] = load_text("max_age_days = 30\n");
  EXPECT_EQ(err, "");
  Config expected = Config::defaults();
  expected.max_age_days = 30;
  EXPECT_EQ(c, expected);

  // An empty file is a valid TOML document without keys, so it takes the ordinary parsing path and
  // each setting falls back to its default.
  auto [empty, err2] = load_text("");
  EXPECT_EQ(err2, "");
  EXPECT_EQ(empty, Config::defaults());
}

TEST_F(ConfigTest, AllKeysAndUnknownKeys) {
  // The [extra] table has to come last, since keys written after its header would belong to it.
  // Only the table's own name is reported as unknown, not the `x` inside it.
  auto [c, err] = load_text(
      "scan_dirs = [\"/a\", \"/b c\"]\nmax_age_days = 0\nmax_depth = 0\nauto_clean_hours = 24\n"
      "scan_groups = [\"rust\", \"Rust\", \"pip\"]\nmenu_bar_size = false\nmenu_bar_color = false\n"
      "theme = \"dark\"\n[extra]\nx = 1\n");
  // Unknown keys are read past, each with one warning line.
  EXPECT_EQ(err, "druvo: " + file.string() + ": unknown key theme\ndruvo: " + file.string() + ": unknown key extra\n");
  EXPECT_EQ(c.scan_dirs, (std::vector<fs::path>{"/a", "/b c"}));
  // Zero is a legal value and is not replaced by the default; only negative integers are refused.
  EXPECT_EQ(c.max_age_days, 0u);
  EXPECT_EQ(c.max_depth, 0u);
  EXPECT_EQ(c.auto_clean_hours, 24u);
  // Group names are kept as written, without a check against the known groups. `scans` compares
  // exactly, so "rust" is what matches below and "Rust" would not.
  EXPECT_EQ(c.scan_groups, (std::vector<std::string>{"rust", "Rust", "pip"}));
  EXPECT_FALSE(c.menu_bar_size);
  EXPECT_FALSE(c.menu_bar_color);
  EXPECT_TRUE(c.scans(ArtifactGroup::Rust));
  EXPECT_FALSE(c.scans(ArtifactGroup::Caches));
}

TEST_F(ConfigTest, BrokenFilesPrintOneMessageAndGiveFullDefaults) {
  // Some of these fail in the TOML parser, others in the typed readers. In the third, 30 is stored
  // in a working copy before "yes" is refused; the copy is then discarded, so max_age_days comes
  // back as 7. The value 1.5 is refused rather than truncated, because the readers accept the
  // exact type only.
  const char* cases[] = {
      "max_age_days = -1\n",
      "menu_bar_size = \"yes\"\n",
      "max_age_days = 30\nmenu_bar_size = \"yes\"\n",  // a partly valid file contributes nothing
      "max_depth = 1.5\n",
      "scan_dirs = \"/one\"\n",
      "scan_dirs = [\"/a\", 3]\n",
      "scan_groups = [true]\n",
      "max_age_days = 1\nmax_age_days = 2\n",  // duplicate key
      "max_age_days = \n",
      "[[[\n",
      "max_depth = 99999999999999999999\n",  // beyond a TOML integer
  };
  for (const char* text : cases) {
    auto [c, err] = load_text(text);
    EXPECT_EQ(err, "druvo: failed to parse " + file.string() + "\n") << text;
    EXPECT_EQ(c, Config::defaults()) << text;
    EXPECT_EQ(read_file(file), text) << "the file is never changed";
  }
}

// Hostile files: a key of 40,000 parts used to overflow the parser's stack, and a huge sparse
// file was reserved whole before reading. Both are now broken files like any other.
TEST_F(ConfigTest, AHugeKeyOrAHugeFileIsABrokenFile) {
  std::string key = "a";
  // Gives a key of 40,001 parts. The parse as a whole is refused, so the valid first line does not
  // count either.
  for (int i = 0; i < 40'000; ++i) key += ".a";
  auto [c, err] = load_text("max_age_days = 30\n" + key + " = 1\n");
  EXPECT_EQ(err, "druvo: failed to parse " + file.string() + "\n");
  EXPECT_EQ(c, Config::defaults());

  write_file(file, "max_age_days = 30\n");
  // 100 GiB; the `ull` suffix keeps the shift from overflowing an int. The reader reports the file
  // as too large, which loading treats as unparsable, hence the same message as for a syntax
  // error.
  fs::resize_file(file, 100ull << 30);  // sparse: takes no space
  ::testing::internal::CaptureStderr();
  Config big = Config::load();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "druvo: failed to parse " + file.string() + "\n");
  EXPECT_EQ(big, Config::defaults());
  fs::remove(file);
}

TEST_F(ConfigTest, NonUtf8FileGivesDefaultsSilently) {
  // The byte E9 followed by a line feed is not valid UTF-8. The whole text is checked before
  // parsing, so a bad byte inside a comment is enough to lose the setting above it.
  auto [c, err] = load_text("max_age_days = 30\n# caf\xE9\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(c, Config::defaults());
}

TEST_F(ConfigTest, UnreadableFileGivesDefaultsSilently) {
  fs::create_directories(file);  // a folder where the file should be cannot be read as text
  ::testing::internal::CaptureStderr();
  Config c = Config::load();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(c, Config::defaults());
}

// The removing commands refuse a file that is there but unusable, so a missing file must be
// told apart from every other way of failing, and nothing is printed on the way.
TEST_F(ConfigTest, LoadingTellsAMissingFileFromAnUnusableOne) {
  struct Case {
    const char* name;
    // Builds the state on disk; it runs inside the loop, after the previous case has been cleared
    // away.
    std::function<void()> make;
    ConfigSource source;
  };
  // "Missing" covers two errors from stat: ENOENT for no file, and ENOTDIR when .config is itself
  // a file. A dangling link gives ENOENT as well, and is told apart only by walking the path from
  // the home folder down.
  const Case cases[] = {
      {"no file", [] {}, ConfigSource::Missing},
      {"no config folder, a file in its place", [&] { write_file(home / ".config", "x"); }, ConfigSource::Missing},
      {"a valid file", [&] { write_file(file, "max_age_days = 3\n"); }, ConfigSource::File},
      {"a broken value", [&] { write_file(file, "max_age_days = -1\n"); }, ConfigSource::Unparsable},
      {"not UTF-8", [&] { write_file(file, "# caf\xE9\n"); }, ConfigSource::Unreadable},
      {"a folder in its place", [&] { fs::create_directories(file); }, ConfigSource::Unreadable},
      {"a link to a file that is gone",
       [&] {
         fs::create_directories(file.parent_path());
         fs::create_symlink(home / "dotfiles/druvo.toml", file);
       },
       ConfigSource::BrokenLink},
      {"the folder a link to a folder that is not mounted",
       [&] {
         // Here the link is a folder above the file, so checking config.toml alone would not find
         // it.
         fs::create_directories(home / ".config");
         fs::create_directory_symlink(home / "media/usb/druvo", home / ".config/druvo");
       },
       ConfigSource::BrokenLink},
      {"a link to a link that is gone",
       [&] {
         fs::create_directories(file.parent_path());
         // The first link leads to something that exists, namely another link. It counts as broken
         // because stat follows the chain to its end.
         fs::create_symlink(home / "dotfiles/druvo.toml", home / "hop");
         fs::create_symlink(home / "hop", file);
       },
       ConfigSource::BrokenLink},
      {"a link loop",
       [&] {
         fs::create_directories(file.parent_path());
         // A loop makes stat fail with ELOOP, which is not one of the "missing" errors, so the
         // search for a broken link is never reached.
         fs::create_symlink(file, file);
       },
       ConfigSource::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes links without following them. "hop" lies outside .config and needs its own removal,
    // which does nothing when it is absent.
    fs::remove_all(home / ".config");
    fs::remove(home / "hop");
    c.make();
    ::testing::internal::CaptureStderr();
    LoadedConfig loaded = load_config_file();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(loaded.source, c.source);
    EXPECT_EQ(loaded.path, file);
    // An unparsable file carries no error text: its source alone decides the message.
    EXPECT_EQ(loaded.error.empty(), c.source != ConfigSource::Unreadable && c.source != ConfigSource::BrokenLink)
        << loaded.error;
    Config expected = Config::defaults();
    if (c.source == ConfigSource::File) expected.max_age_days = 3;
    EXPECT_EQ(loaded.config, expected);
  }
}

TEST_F(ConfigTest, SaveThenLoadRoundTrips) {
  Config c = Config::defaults();
  // Quotes, a backslash and a non-ASCII letter check that strings are escaped on writing and come
  // back unchanged.
  c.scan_dirs = {"/x/y", "/with \"quotes\" and \\ and é"};
  c.max_age_days = 14;
  c.max_depth = 3;
  c.auto_clean_hours = 6;
  c.scan_groups = {"rust", "Rust", "pip"};
  c.menu_bar_color = false;
  c.save();
  EXPECT_EQ(Config::load(), c);
  std::string text = read_file(file);
  // The seven keys in file order.
  std::size_t last = 0;
  for (const char* k : {"scan_dirs", "max_age_days", "max_depth", "auto_clean_hours", "scan_groups", "menu_bar_size",
                        "menu_bar_color"}) {
    std::size_t at = text.find(std::string(k) + " = ");
    ASSERT_NE(at, std::string::npos) << k;
    // Not a strict comparison, because "scan_dirs" is found at offset 0, where `last` starts.
    EXPECT_GE(at, last) << k;
    last = at;
  }
}

// A save keeps what the file holds under keys no setting reads (a newer version's setting, the
// user's own table) and rewrites the rest; comments do not survive.
TEST_F(ConfigTest, SaveKeepsUnknownKeysAndReplacesTheRest) {
  // The long comment makes the old file much larger than the new one, so remains of the old text
  // would show up as "#" below.
  write_file(file, "theme = \"dark\"\nmax_age_days = 3\n" + std::string(4096, '#') +
                       "\n[extra]\nx = 1\nlist = [1, \"two\"]\n");
  ::testing::internal::CaptureStderr();
  Config c = Config::load();
  c.max_depth = 5;
  c.save();
  c.save();  // a second save neither doubles nor drops them
  LoadedConfig again = load_config_file();
  ::testing::internal::GetCapturedStderr();
  std::string text = read_file(file);
  EXPECT_EQ(text.find('#'), std::string::npos) << text;
  ASSERT_EQ(again.source, ConfigSource::File) << text;
  EXPECT_EQ(again.config, c);
  EXPECT_EQ(again.unknown_keys, (std::vector<UnknownKey>{{"theme", {}}, {"extra", {}}})) << text;
  EXPECT_NE(text.find("theme = 'dark'"), std::string::npos) << text;
  // toml++ keeps table keys sorted, so `list` is written before `x` although the file had them the
  // other way round.
  EXPECT_NE(text.find("[extra]\nlist = [ 1, 'two' ]\nx = 1\n"), std::string::npos) << text;
  // No temporary file is left beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(ConfigTest, UnwritableValueWritesNothing) {
  write_file(file, "max_age_days = 3\n");
  Config c = Config::load();
  // The byte FF never occurs in UTF-8, so rendering yields nothing and the save stops before
  // touching the file. The valid change to max_age_days is therefore not written either.
  c.scan_dirs.push_back(fs::path("/bad/\xFF"));
  c.max_age_days = 9;
  c.save();
  EXPECT_EQ(read_file(file), "max_age_days = 3\n");
}

TEST_F(ConfigTest, SaveFailureLeavesTheOldFileIntact) {
  write_file(file, "max_age_days = 3\n");
  // As an unprivileged user the folder cannot take a new file: the save fails and nothing changes.
  fs::permissions(file.parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  // Search permission on the folders above lets the other user reach the configuration folder, so
  // that it is the missing write permission there that refuses the new file.
  fs::permissions(home.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(home / ".config", fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  int status = druvo::testing::run_unprivileged([&] {
    Config c;
    c.max_age_days = 99;
    Status s = replace_file(file, "max_age_days = 99\n");
    // Inverted on purpose: 0 stands for the expected refusal, 1 for a write that went through.
    return s.ok() ? 1 : 0;
  });
  ASSERT_EQ(status, 0) << "the unprivileged save should have been refused";
  EXPECT_EQ(read_file(file), "max_age_days = 3\n");
}

TEST_F(ConfigTest, SaveWritesThroughALinkedFileAndKeepsTheLink) {
  fs::path dotfiles = home / "dotfiles/druvo.toml";
  write_file(dotfiles, "max_age_days = 3\n");
  fs::create_directories(file.parent_path());
  // A relative target is resolved from the link's own folder, .config/druvo, so two steps up is
  // the home folder.
  fs::create_symlink("../../dotfiles/druvo.toml", file);
  Config c = Config::load();
  c.max_age_days = 12;
  c.save();
  // symlink_status looks at the link itself; plain status would follow it and report a regular
  // file.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
  EXPECT_EQ(fs::read_symlink(file), "../../dotfiles/druvo.toml");
  EXPECT_NE(read_file(dotfiles).find("max_age_days = 12\n"), std::string::npos);
  EXPECT_EQ(Config::load().max_age_days, 12u);
}

TEST_F(ConfigTest, SaveLeavesALinkToNothingAlone) {
  fs::create_directories(file.parent_path());
  fs::create_symlink("../../dotfiles/missing.toml", file);
  Config c = Config::defaults();
  c.max_age_days = 12;
  ::testing::internal::CaptureStderr();
  c.save();
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
  // The save gives up when the link cannot be resolved, so it does not create the target's folder
  // either.
  EXPECT_FALSE(fs::exists(home / "dotfiles"));
}

TEST_F(ConfigTest, SaveCreatesMissingFolders) {
  Config c = Config::defaults();
  c.max_depth = 2;
  // The home folder starts without .config, so the save has to create both folder levels first.
  c.save();
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(Config::load().max_depth, 2u);
}

TEST(ConfigScans, SetScansMovesKeyToEnd) {
  Config c;
  c.scan_groups = {"caches", "rust", "caches"};
  c.set_scans(ArtifactGroup::Caches, true);
  // Both copies of "caches" are erased, leaving {"rust"}, and one is appended; a group switched on
  // again therefore moves to the end.
  EXPECT_EQ(c.scan_groups, (std::vector<std::string>{"rust", "caches"}));
  c.set_scans(ArtifactGroup::Rust, false);
  EXPECT_EQ(c.scan_groups, std::vector<std::string>{"caches"});
  c.set_scans(ArtifactGroup::Toolchains, true);
  EXPECT_EQ(c.scan_groups, (std::vector<std::string>{"caches", "toolchains"}));
  c.scan_groups.clear();
  for (ArtifactGroup g : ALL_GROUPS) EXPECT_FALSE(c.scans(g));
}

}  // namespace
}  // namespace druvo
