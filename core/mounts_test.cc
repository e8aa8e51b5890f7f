/*
 * Checks line parsing, the remote-type test and the table's path lookups on fixed text, then the
 * detection and naming of real mounts. The last test needs the right to mount and is skipped
 * without it. It asks about the same mounts twice, first with the kernel's own answer allowed and
 * then with the older kernels' path forced by a process-wide switch.
 */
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

  // No optional field here: the separator sits at index 6, where the search for it begins.
  auto none = parse_mountinfo_line("25 1 0:22 / /dev/shm rw - tmpfs tmpfs rw");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->mount_point, "/dev/shm");
  EXPECT_EQ(none->fs_type, "tmpfs");

  // The doubled backslashes leave \040 and \134 in the text; the second is 1 * 64 + 3 * 8 + 4 =
  // 92, a backslash.
  auto escaped = parse_mountinfo_line("40 35 8:1 /with\\040space /home/me/my\\134dir rw shared:2 - ext4 /dev/sda1 rw");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->root, "/with space");
  EXPECT_EQ(escaped->mount_point, "/home/me/my\\dir");

  // The third line has ten fields and fails for want of a separator; the others fall short of nine
  // fields.
  for (const char* bad : {"", "36 35 98:0 /a /b rw", "36 35 98:0 /a /b rw master:1 ext3 /dev/root rw",
                          "36 35 98:0 /a /b rw -"})
    EXPECT_FALSE(parse_mountinfo_line(bad)) << bad;
}

TEST(Mountinfo, RemoteAndFuseFileSystemsAreTold) {
  // "fusectl" lacks the dot of the "fuse." prefix and "nfsd" equals no entry of the list, so these
  // near names stay local.
  const std::pair<const char*, bool> cases[] = {
      {"nfs", true},   {"nfs4", true},      {"cifs", true},     {"smb3", true},       {"fuse.sshfs", true},
      {"fuse", true},  {"fuse.bindfs", true}, {"fuseblk", true}, {"9p", true},        {"ceph", true},
      {"glusterfs", true}, {"afs", true},   {"davfs", true},    {"lustre", true},     {"ext4", false},
      {"btrfs", false}, {"xfs", false},     {"tmpfs", false},   {"overlay", false},   {"proc", false},
      {"fusectl", false}, {"nfsd", false},  {"", false},
  };
  for (const auto& [type, remote] : cases) EXPECT_EQ(is_remote_or_fuse(type), remote) << type;
}

TEST(Mountinfo, TheTableAnswersByPath) {
  MountTable t = MountTable::parse(
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "30 22 0:30 / /home/me/remote rw - fuse.sshfs me@box:/ rw\n"
      "31 22 0:31 / /home/me/disk rw - tmpfs tmpfs rw\n"
      "32 31 0:32 / /home/me/disk rw - ext4 /dev/sdb1 rw\n"  // mounted on top of the tmpfs
      "33 31 0:33 / /home/me/disk/in rw - ext4 /dev/sdc1 rw\n"
      "not a mountinfo line\n");
  ASSERT_TRUE(t.at("/home/me/disk"));
  EXPECT_EQ(t.at("/home/me/disk")->source, "/dev/sdb1");
  EXPECT_FALSE(t.at("/home/me"));
  EXPECT_TRUE(t.has_name("remote"));
  // Only last names are kept: "me" is a folder on the way to mounts, not a mount point.
  EXPECT_FALSE(t.has_name("me"));
  std::vector<std::string> below;
  for (const MountInfo* m : t.below("/home/me")) below.push_back(m->mount_point + " " + m->fs_type);
  // The tmpfs line is left out since the later ext4 line for the same folder covers it; the rest
  // keep table order.
  EXPECT_EQ(below, (std::vector<std::string>{"/home/me/remote fuse.sshfs", "/home/me/disk ext4", "/home/me/disk/in ext4"}));
  EXPECT_TRUE(t.below("/home/me/remote").empty());
  ASSERT_TRUE(t.remote_holding("/home/me/remote/a/b"));
  EXPECT_EQ(t.remote_holding("/home/me/remote")->mount_point, "/home/me/remote");
  EXPECT_FALSE(t.remote_holding("/home/me/disk/in/x"));
  // Cutting at slashes goes from "/home/me/remotely" straight to "/home/me", so the shared
  // beginning with "remote" does not match.
  EXPECT_FALSE(t.remote_holding("/home/me/remotely"));
  EXPECT_TRUE(MountTable::read("/nonexistent/mountinfo").empty());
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
  // A link to a mount is a link: the one status query that tells a mount root does not follow it.
  fs::create_directory_symlink(tmp / "tmpfs", tmp / "link");
  EXPECT_FALSE(is_mount_root(tmp / "link"));

  EXPECT_EQ(refusal_text(tmp / "tmpfs"), "is the mount point of druvo-test (tmpfs); nothing was removed");
  std::string bound = refusal_text(tmp / "bound");
  EXPECT_TRUE(bound.starts_with("is the mount point of ")) << bound;
  // What precedes the folder depends on where the temporary directory's file system is mounted, so
  // only the end of the path is compared.
  EXPECT_NE(bound.find("src/inner ("), std::string::npos) << bound;  // names the folder that is mounted
  EXPECT_EQ(refusal_text(tmp / "src"), "is a mount point; nothing was removed");

  // Kernels before 5.8 do not report mount roots: the mount table gives the same answers.
  pretend_older_kernel(true);
  EXPECT_TRUE(is_mount_root(tmp / "tmpfs"));
  EXPECT_TRUE(is_mount_root(tmp / "bound"));
  EXPECT_FALSE(is_mount_root(tmp / "src/inner"));
  EXPECT_FALSE(is_mount_root(tmp / "link"));
  // The switch outlives the test. EXPECT does not leave the function on failure, so this line is
  // reached even when a check above fails.
  pretend_older_kernel(false);
}

}  // namespace
}  // namespace druvo::mounts
