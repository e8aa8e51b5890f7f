/*
 * Checks the URI encoding directly, and the choice between file manager, parent folder and nothing
 * through hooks that record each URI instead of touching the desktop. A fixture flag decides
 * whether the pretended file manager answers, which steers reveal() into its fallback.
 */
#include "app/platform/reveal.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace druvo::platform {
namespace {

TEST(RevealTest, FileUriIsPercentEncoded) {
  EXPECT_EQ(file_uri("/tmp/a b/100%#x?y"), "file:///tmp/a%20b/100%25%23x%3Fy");
  EXPECT_EQ(file_uri("/home/ü/target"), "file:///home/%C3%BC/target");
}

class RevealHooked : public ::testing::Test {
 protected:
  void SetUp() override {
    set_reveal_hooks({[this](const std::string& uri) {
                        shown.push_back(uri);
                        return manager_answers;
                      },
                      [this](const std::string& uri) {
                        opened.push_back(uri);
                        return true;
                      }});
  }
  // The hooks are process-wide and capture this fixture, so leaving them installed would let a
  // later call write into a destroyed object.
  void TearDown() override { set_reveal_hooks({}); }
  bool manager_answers = true;
  std::vector<std::string> shown, opened;
};

TEST_F(RevealHooked, FileManagerIsAskedFirst) {
  druvo::testing::TempDir dir;
  druvo::testing::write_file(dir / "proj/target/x", "");
  EXPECT_EQ(reveal(dir / "proj/target"), RevealedBy::FileManager);
  EXPECT_EQ(shown, std::vector<std::string>{file_uri(dir / "proj/target")});
  EXPECT_TRUE(opened.empty());
}

TEST_F(RevealHooked, WithoutFileManagerTheEnclosingFolderIsOpened) {
  manager_answers = false;
  druvo::testing::TempDir dir;
  druvo::testing::write_file(dir / "proj/target/x", "");
  EXPECT_EQ(reveal(dir / "proj/target"), RevealedBy::ParentFolder);
  // The fallback gets the URI of "proj", the parent, and not of the target that was asked for.
  EXPECT_EQ(opened, std::vector<std::string>{file_uri(dir / "proj")});
}

TEST_F(RevealHooked, NothingButAFolderIsEverOpened) {
  manager_answers = false;
  druvo::testing::TempDir dir;
  // The "folder" holding the path is a program: opening it could run it.
  druvo::testing::write_file(dir / "tool.sh", "#!/bin/sh\n");
  // The three paths fail differently: the parent is a regular file, the parent does not exist, and
  // the parent is empty.
  EXPECT_EQ(reveal(dir / "tool.sh" / "inside"), RevealedBy::Nothing);
  EXPECT_EQ(reveal(dir / "missing" / "inside"), RevealedBy::Nothing);
  EXPECT_EQ(reveal("relative"), RevealedBy::Nothing);
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace druvo::platform
