#include "core/exclusions.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/tree.h"

namespace druvo {
namespace {

struct Case {
  const char* pattern;
  const char* path;
  bool excluded;
};

TEST(Exclusions, PathsPatternsAndNames) {
  const Case cases[] = {
      // A plain path excludes the folder and everything below it, nothing beside it.
      {"/srv/big", "/srv/big", true},
      {"/srv/big", "/srv/big/proj/target", true},
      {"/srv/big/", "/srv/big/proj", true},
      {"/srv/big", "/srv/bigger/proj", false},
      {"/srv//big/./", "/srv/big/x", true},
      // "~" is the home folder.
      {"~/Develop/old", "/home/me/Develop/old/app/node_modules", true},
      {"~", "/home/me/x/target", true},
      {"~/Develop/old", "/home/other/Develop/old/x", false},
      // Shell patterns: "*" stays within one component.
      {"~/Develop/old-*", "/home/me/Develop/old-2019/target", true},
      {"~/Develop/old-*", "/home/me/Develop/new/old-x/target", false},
      {"/srv/*/target", "/srv/a/target", true},
      {"/srv/*/target", "/srv/a/b/target", false},
      {"/srv/proj-[0-9]", "/srv/proj-7/node_modules", true},
      {"/srv/proj-?", "/srv/proj-10", false},
      // A relative pattern matches trailing components anywhere.
      {"vendor", "/home/me/src/app/vendor/node_modules", true},
      {"vendor", "/home/me/src/app/vendors/node_modules", false},
      {"clients/*", "/a/clients/acme/build", true},
      {"clients/*", "/a/clients", false},
      {".venv*", "/p/.venv-3.12", true},
      {"", "/anything", false},
  };
  for (const Case& c : cases) {
    Exclusions e({c.pattern}, std::filesystem::path("/home/me"));
    EXPECT_EQ(e.excludes(c.path), c.excluded) << c.pattern << " on " << c.path;
  }
}

TEST(Exclusions, TheHomeFolderStandsForItselfWhateverItsName) {
  struct HomeCase {
    const char* home;
    const char* pattern;
    const char* path;
    bool excluded;
  };
  const HomeCase cases[] = {
      {"/home/dev[1]", "~/Develop/old", "/home/dev[1]/Develop/old/node_modules", true},
      {"/home/dev[1]", "~/Develop/old", "/home/dev1/Develop/old/node_modules", false},
      {"/home/dev[1]", "~", "/home/dev[1]/x/target", true},
      {"/home/a*b?", "~/Develop/old-*", "/home/a*b?/Develop/old-1/target", true},
      {"/home/a*b?", "~/Develop/old-*", "/home/axxbz/Develop/old-1/target", false},
      {"/home/back\\slash", "~/p", "/home/back\\slash/p/target", true},
  };
  for (const HomeCase& c : cases) {
    Exclusions e({c.pattern}, std::filesystem::path(c.home));
    EXPECT_EQ(e.excludes(c.path), c.excluded) << c.home << ": " << c.pattern << " on " << c.path;
  }
}

TEST(Exclusions, APatternWrittenThroughALinkMatchesWhatItResolvesTo) {
  testing::TempDir t("exclusions");
  testing::make_tree(t.path(), {"data/code/old/", "data/code/new/", "home/code -> ../data/code", "home/w -> ../data"});
  std::filesystem::path real = std::filesystem::canonical(t.path());
  Exclusions e({"~/code/old", "~/w/code/ne*"}, t / "home");
  // The folder as the walk of ~/data/code meets it, and as reached through the link.
  EXPECT_TRUE(e.excludes(real / "data/code/old/node_modules"));
  EXPECT_TRUE(e.excludes(t / "home/code/old/node_modules"));
  // The pattern's literal part resolved, its pattern part kept.
  EXPECT_TRUE(e.excludes(real / "data/code/new"));
  EXPECT_FALSE(e.excludes(real / "data/code/other"));
  // A pattern whose folders do not exist is kept as written.
  EXPECT_TRUE(Exclusions({"~/gone/x"}, t / "home").excludes(t / "home/gone/x/target"));
}

TEST(Exclusions, HomeRelativePatternsNeedAHome) {
  Exclusions e({"~/x", "~"}, std::nullopt);
  EXPECT_TRUE(e.empty());
  EXPECT_FALSE(e.excludes("/home/me/x"));
}

TEST(Exclusions, APickedFolderIsWrittenHomeRelativeWhenItCanBe) {
  std::optional<std::filesystem::path> home = std::filesystem::path("/home/me/");
  EXPECT_EQ(exclusion_entry("/home/me/src/old", home), "~/src/old");
  EXPECT_EQ(exclusion_entry("/home/me", home), "~");
  EXPECT_EQ(exclusion_entry("/home/meat/x", home), "/home/meat/x");
  EXPECT_EQ(exclusion_entry("/srv//data/", home), "/srv/data");
  EXPECT_EQ(exclusion_entry("/home/me/x", std::nullopt), "/home/me/x");
  // Characters that would make a pattern are escaped: the entry names that one folder.
  EXPECT_EQ(exclusion_entry("/srv/a[1]*", home), "/srv/a\\[1\\]\\*");
  EXPECT_TRUE(Exclusions({exclusion_entry("/srv/a[1]*", home)}, home).excludes("/srv/a[1]*/x"));
  EXPECT_FALSE(Exclusions({exclusion_entry("/srv/a[1]*", home)}, home).excludes("/srv/a1b/x"));
  // What is written excludes what was picked.
  EXPECT_TRUE(Exclusions({exclusion_entry("/home/me/src/old", home)}, home).excludes("/home/me/src/old/target"));
}

TEST(Exclusions, AnyOfSeveralPatterns) {
  Exclusions e({"/a/b", "keep-me"}, std::nullopt);
  EXPECT_TRUE(e.excludes("/a/b/c"));
  EXPECT_TRUE(e.excludes("/z/keep-me/target"));
  EXPECT_FALSE(e.excludes("/z/keep/target"));
  EXPECT_TRUE(e.matches("/a/b"));
  EXPECT_FALSE(e.matches("/a/b/c"));  // only the folder itself, not what lies below
}

}  // namespace
}  // namespace druvo
