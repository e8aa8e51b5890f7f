#include "core/mounts.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/trees.h"

namespace druvo::mounts {
namespace {

namespace fs = std::filesystem;

TEST(Mountinfo, ReadsTheFieldsAroundTheOptionalOnes) {
  auto m = parse_mountinfo_line("36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->root, "/mnt1");
  EXPECT_EQ(m->mount_point, "/mnt2");
  EXPECT_EQ(m->fs_type, "ext3");
  EXPECT_EQ(m->source, "/dev/root");

  auto none = parse_mountinfo_line("25 1 0:22 / /dev/shm rw - tmpfs tmpfs rw");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->mount_point, "/dev/shm");
  EXPECT_EQ(none->fs_type, "tmpfs");

  auto escaped = parse_mountinfo_line("40 35 8:1 /with\\040space /home/me/my\\134dir rw shared:2 - ext4 /dev/sda1 rw");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->root, "/with space");
  EXPECT_EQ(escaped->mount_point, "/home/me/my\\dir");

  for (const char* bad : {"", "36 35 98:0 /a /b rw", "36 35 98:0 /a /b rw master:1 ext3 /dev/root rw",
                          "36 35 98:0 /a /b rw -"})
    EXPECT_FALSE(parse_mountinfo_line(bad)) << bad;
}

TEST(Mounts, AMountIsToldAndNamed) {
  testing::TempDir tmp("mounts");
  fs::create_directories(tmp / "src/inner");
  fs::create_directories(tmp / "tmpfs");
  fs::create_directories(tmp / "bound");
  testing::TmpfsMount disk(tmp / "tmpfs");
  if (!disk.active()) GTEST_SKIP() << "mounting needs root with CAP_SYS_ADMIN";
  testing::BindMount bind(tmp / "src/inner", tmp / "bound");
  ASSERT_TRUE(bind.active());

  EXPECT_TRUE(is_mount_root(tmp / "tmpfs"));
  EXPECT_TRUE(is_mount_root(tmp / "bound"));  // the same file system: only the kernel can tell
  EXPECT_FALSE(is_mount_root(tmp / "src/inner"));
  EXPECT_FALSE(is_mount_root(tmp / "missing"));

  EXPECT_EQ(refusal_text(tmp / "tmpfs"), "is the mount point of druvo-test (tmpfs); nothing was removed");
  std::string bound = refusal_text(tmp / "bound");
  EXPECT_TRUE(bound.starts_with("is the mount point of ")) << bound;
  EXPECT_NE(bound.find("src/inner ("), std::string::npos) << bound;  // names the folder that is mounted
  EXPECT_EQ(refusal_text(tmp / "src"), "is a mount point; nothing was removed");
}

}  // namespace
}  // namespace druvo::mounts
