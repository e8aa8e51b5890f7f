#include "core/config_keys.h"

#include <gtest/gtest.h>

namespace druvo {
namespace {

TEST(ClosestConfigKey, NamesTheKeyASlipOfTheKeyboardMeant) {
  struct Case {
    const char* name;
    const char* meant;  // nullptr: no suggestion
  } cases[] = {
      {"scan_group", "scan_groups"},     {"scan_dir", "scan_dirs"},       {"scandirs", "scan_dirs"},
      {"Scan_Dirs", "scan_dirs"},        {"scan-groups", "scan_groups"},  {"maxdepth", "max_depth"},
      {"max_age_day", "max_age_days"},   {"max_age_dyas", "max_age_days"}, {"auto_clean_hour", "auto_clean_hours"},
      {"menu_bar_colour", "menu_bar_color"}, {"menubar_size", "menu_bar_size"},
      {"theme", nullptr},                {"depth", nullptr},              {"exclude", nullptr},
      {"", nullptr},                     {"x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> got = closest_config_key(c.name);
    if (c.meant) {
      EXPECT_EQ(got, std::optional<std::string>(c.meant));
    } else {
      EXPECT_EQ(got, std::nullopt) << *got;
    }
  }
  EXPECT_EQ(closest_config_key(std::string(100000, 'a')), std::nullopt);
}

TEST(UnknownConfigKeys, ListsTopLevelKeysNoSettingReadsInFileOrder) {
  EXPECT_EQ(unknown_config_keys("max_age_days = 3\nscan_dirs = []\n"), std::vector<UnknownKey>{});
  EXPECT_EQ(unknown_config_keys("zeta = 1\nscan_group = [\"rust\"]\nmax_depth = 2\n[alpha]\nscan_dirs = 1\n"),
            (std::vector<UnknownKey>{{"zeta", {}}, {"scan_group", "scan_groups"}, {"alpha", {}}}));
  // A dotted key names its first part; a quoted key may hold anything.
  EXPECT_EQ(unknown_config_keys("a.b = 1\n\"scan dirs\" = []\n"),
            (std::vector<UnknownKey>{{"a", {}}, {"scan dirs", "scan_dirs"}}));
  EXPECT_EQ(unknown_config_keys("[[[\n"), std::vector<UnknownKey>{});
}

TEST(UnknownConfigKeys, WarningText) {
  EXPECT_EQ(unknown_key_text({"scan_group", "scan_groups"}), "unknown key scan_group (did you mean scan_groups?)");
  EXPECT_EQ(unknown_key_text({"theme", {}}), "unknown key theme");
  // A quoted key can hold control characters; they reach the terminal escaped.
  EXPECT_EQ(unknown_key_text({"a\x1b[2J\nb", {}}), "unknown key a\\x1b[2J\\nb");
}

TEST(UnknownEntriesToml, KeepsUnknownEntriesAsTomlThatFollowsTheKnownKeys) {
  EXPECT_EQ(unknown_entries_toml("max_age_days = 3\n"), "");
  EXPECT_EQ(unknown_entries_toml("not toml ["), "");
  std::string kept = unknown_entries_toml("theme = \"dark\"\nmax_depth = 4\n[extra]\nx = 1\n");
  EXPECT_EQ(kept.find("max_depth"), std::string::npos) << kept;
  // Known keys first, then what was kept: one valid document with the values of both.
  std::string doc = "max_depth = 4\n" + kept + "\n";
  EXPECT_EQ(unknown_config_keys(doc), (std::vector<UnknownKey>{{"theme", {}}, {"extra", {}}})) << doc;
  EXPECT_EQ(unknown_entries_toml(doc), kept);
  // A key the document ahead already writes is never repeated, registered or not.
  EXPECT_EQ(unknown_entries_toml("theme = 1\nnew_setting = 2\n", "new_setting = 3\n"), "theme = 1");
}

}  // namespace
}  // namespace druvo
