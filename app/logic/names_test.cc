#include "app/logic/names.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace druvo::app::names {
namespace {

using druvo::testing::ScopedEnv;
using druvo::testing::TempDir;

TargetDir dir(const std::string& path, TargetKind kind = TargetKind::Target) {
  TargetDir t;
  t.path = path;
  t.kind = kind;
  return t;
}

std::vector<std::string> names_of(const std::vector<TargetDir>& targets) { return display_names(targets); }

TEST(DisplayPath, HomeRelative) {
  ScopedEnv home("HOME", "/u/me");
  EXPECT_EQ(display_path("/u/me"), "~/");
  EXPECT_EQ(display_path("/u/me/work/app/target"), "~/work/app/target");
  EXPECT_EQ(display_path("/u/me/"), "~/");
  EXPECT_EQ(display_path("/u/meself/x"), "/u/meself/x");
  EXPECT_EQ(display_path("/opt/x"), "/opt/x");
  EXPECT_EQ(display_path("/u/me/a\x1b[2J\n\xFF/target"), "~/a\\x1b[2J\\n\\xff/target");
  EXPECT_EQ(display_path("/opt/\x07"), "/opt/\\x07");
}

TEST(DisplayNames, ControlCharactersAreEscaped) {
  ScopedEnv home("HOME", "/u/me");
  EXPECT_EQ(names_of({dir("/u/me/\x1b]0;title\x07/target")}), std::vector<std::string>{"\\x1b]0;title\\x07"});
  // A name that is not valid UTF-8 is shown escaped, as the command line shows it.
  EXPECT_EQ(names_of({dir("/u/me/caf\xe9/target"), dir("/u/me/\xff/target", TargetKind::NodeModules),
                      dir("/tmp/cc-target-\xfe", TargetKind::TmpTarget),
                      dir("/u/me/.cache/\xfd", TargetKind::Cache)}),
            (std::vector<std::string>{"caf\\xe9", "\\xff", "\\xfe", "\\xfd"}));
}

TEST(ProjectName, ByKind) {
  ScopedEnv home("HOME", "/u/me");
  struct Case {
    TargetDir target;
    std::string name;
  };
  const Case cases[] = {
      {dir("/u/me/work/myapp/target"), "myapp"},
      {dir("/u/me/work/web/node_modules", TargetKind::NodeModules), "web"},
      {dir("/u/me/.cargo-target/myapp"), "myapp"},
      {dir("/u/me/.aid/worktrees/myapp/fix-login/target"), "myapp/fix-login"},
      // With nothing left after dropping the last component the ordinary rule applies.
      {dir("/u/me/.aid/worktrees/target"), "worktrees"},
      {dir("/target"), "unknown"},
      // Not text: the name as it is (the display escapes it), never "unknown".
      {dir("/u/\xff/target"), "\xff"},
      {dir("/u/caf\xe9/target"), "caf\xe9"},
      {dir("/tmp/cc-target-abc", TargetKind::TmpTarget), "abc"},
      {dir("/tmp/cc-target-", TargetKind::TmpTarget), ""},
      {dir("/tmp/cargo-target", TargetKind::TmpTarget), "cargo-target"},
      {dir("/tmp/\xfe", TargetKind::TmpTarget), "\xfe"},
      {dir("/tmp/cc-target-\xfe", TargetKind::TmpTarget), "\xfe"},
      {dir("/u/me/.cache/uv", TargetKind::Cache), "uv cache"},
      {dir("/u/me/.cache/thing", TargetKind::Cache), "thing"},
      {dir("/u/me/.cache/\xff", TargetKind::Cache), "\xff"},
      {dir("/u/me/work/myapp/.cache/clangd", TargetKind::Build), "myapp"},
      {dir("/u/me/work/myapp/.ccls-cache", TargetKind::Build), "myapp"},
      {dir("/u/me/.cache/pypoetry/virtualenvs/my-app-Xy3_a1b2-py3.12", TargetKind::Build), "my-app"},
      {dir("/u/me/.cache/JetBrains/CLion2024.2", TargetKind::Cache), "CLion2024.2 caches"},
  };
  for (const Case& c : cases) EXPECT_EQ(project_name(c.target), c.name) << c.target.path;
}

TEST(DisplayNames, ParentRuleAddsTheGrandparent) {
  ScopedEnv home("HOME", "/u/a");
  EXPECT_EQ(names_of({dir("/u/a/work/app/target"), dir("/u/a/play/app/target"), dir("/u/a/x/other/target")}),
            (std::vector<std::string>{"work/app", "play/app", "other"}));
  // Same grandparent on two volumes: both still read work/app and nothing more is done.
  EXPECT_EQ(names_of({dir("/Volumes/x/work/app/target"), dir("/Users/me/work/app/target")}),
            (std::vector<std::string>{"work/app", "work/app"}));
}

TEST(DisplayNames, UniqueNamesAreKept) {
  ScopedEnv home("HOME", "/u/a");
  EXPECT_EQ(names_of({dir("/u/a/work/target/target"), dir("/u/a/other/target")}),
            (std::vector<std::string>{"target", "other"}));
}

TEST(DisplayNames, QualifierRule) {
  ScopedEnv home("HOME", "/u/me");
  // Two uv caches: the first gets its parent folder; the second finds only generic folders and
  // then the home directory, so it keeps its name.
  EXPECT_EQ(names_of({dir("/u/me/.cache/uv", TargetKind::Cache), dir("/u/me/Library/Caches/uv", TargetKind::Cache)}),
            (std::vector<std::string>{"uv cache (.cache)", "uv cache"}));
}

TEST(DisplayNames, QualifierShortensUuidsOnly) {
  ScopedEnv home("HOME", "/u/me");
  auto pip = [](const std::string& parent) { return dir("/x/" + parent + "/Library/Caches/pip", TargetKind::Cache); };
  EXPECT_EQ(names_of({pip("0A1B2C3D-1111-2222-3333-444455556666"), pip("0A1B2C3D-1111-2222-33334444555566667")}),
            (std::vector<std::string>{"pip cache (0A1B2C3D)", "pip cache (0A1B2C3D-1111-2222-33334444555566667)"}));
  // Three dashes in 36 bytes: used whole.
  EXPECT_EQ(names_of({pip("0A1B2C3D-1111-2222-3333444455556666X"), pip("other")}),
            (std::vector<std::string>{"pip cache (0A1B2C3D-1111-2222-3333444455556666X)", "pip cache (other)"}));
}

TEST(DisplayNames, QualifierSkipsGenericFoldersAndPartsOfTheName) {
  ScopedEnv home("HOME", "/u/me");
  // Caches and Library are generic, "pip" is part of "pip cache", and only three ancestors are
  // tried, so the first keeps its name; the second finds "Tools".
  EXPECT_EQ(names_of({dir("/a/pip/Library/Caches/pip", TargetKind::Cache),
                      dir("/a/Tools/Library/Caches/pip", TargetKind::Cache)}),
            (std::vector<std::string>{"pip cache", "pip cache (Tools)"}));
  // Comparisons ignore case; the qualifier keeps its own.
  EXPECT_EQ(names_of({dir("/a/PIP/Library/Caches/pip", TargetKind::Cache),
                      dir("/a/DATA/Library/Caches/pip", TargetKind::Cache),
                      dir("/a/Work/Library/Caches/pip", TargetKind::Cache)}),
            (std::vector<std::string>{"pip cache", "pip cache", "pip cache (Work)"}));
}

TEST(AgeShort, Boundaries) {
  Timestamp now{1'700'000'000, 0};
  EXPECT_EQ(age_short({now.secs + 1, 0}, now), "now");
  EXPECT_EQ(age_short(now, now), "today");
  EXPECT_EQ(age_short({now.secs - 86399, 0}, now), "today");
  EXPECT_EQ(age_short({now.secs - 86400, 0}, now), "1d ago");
  EXPECT_EQ(age_short({now.secs - 30 * 86400, 0}, now), "30d ago");
}

}  // namespace
}  // namespace druvo::app::names
