/*
 * Checks disk_space against a real temporary folder, two paths it must refuse and, where mounting
 * is permitted, a tmpfs of known size.
 */
#include "core/disk.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/size_trees.h"

namespace druvo {
namespace {

TEST(DiskSpace, AnswersForExistingPathsOnly) {
  testing::TempDir tmp;
  auto space = disk_space(tmp.path());
  ASSERT_TRUE(space);
  EXPECT_GT(space->total, 0u);
  EXPECT_LE(space->available, space->total);
  EXPECT_FALSE(disk_space(tmp / "missing"));
  // The explicit length of 7 keeps the NUL inside the string; without it the path would be just
  // /tmp.
  EXPECT_FALSE(disk_space(std::string("/tmp\0/x", 7)));
}

TEST(DiskSpace, SeesAVolumeOfKnownSize) {
  testing::TempDir tmp;
  testing::ScratchTmpfs volume(tmp / "mnt", "4m");
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  auto space = disk_space(tmp / "mnt");
  ASSERT_TRUE(space);
  EXPECT_EQ(space->total, 4u << 20);
  EXPECT_EQ(space->available, 4u << 20);
}

}  // namespace
}  // namespace druvo
