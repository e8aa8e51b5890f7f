/*
 * Formats a sparse image file, loop-mounts it for the life of a BtrfsVolume, and gives tests
 * helpers to clone, flush and measure files. The constructor runs as a chain of steps. A step that
 * fails stores its reason and returns with mounted_ still false, so the destructor unmounts only
 * what was mounted. Block counts mean little until data is written out, so flush or sync before
 * measuring.
 */
#include "tests/support/btrfs_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace druvo::testing {

namespace {

// Large enough for mkfs.btrfs's minimum; the image is sparse, so it costs only what is written.
constexpr off_t IMAGE_BYTES = off_t{256} << 20;

std::string first_line(const std::string& text) {
  // Without a newline, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find('\n'));
}

}  // namespace

std::optional<fs::path> find_tool(const std::string& name) {
  for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin", "/usr/local/sbin", "/usr/local/bin"}) {
    fs::path p = fs::path(dir) / name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return std::nullopt;
}

BtrfsVolume::BtrfsVolume(const std::string& type) {
  if (::geteuid() != 0) {
    skip_reason_ = "mounting a " + type + " image needs root; run the tests as root (CI does)";
    return;
  }
  auto mkfs = find_tool("mkfs." + type);
  auto mount = find_tool("mount");
  if (!mkfs || !mount) {
    skip_reason_ = "mkfs." + type + " or mount not found; install " + (type == "btrfs" ? "btrfs-progs" : "e2fsprogs") +
                   " (scripts/setup.sh)";
    return;
  }
  const fs::path image = dir_ / "volume.img";
  mount_point_ = dir_ / "mnt";
  fs::create_directories(mount_point_);
  int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The size check runs only on a valid descriptor, and a failed resize still closes it.
  if (fd < 0 || ::ftruncate(fd, IMAGE_BYTES) != 0) {
    if (fd >= 0) ::close(fd);
    skip_reason_ = "cannot create a " + type + " image file in " + dir_.path().string();
    return;
  }
  ::close(fd);
  // ext4 initialises its tables at once rather than from a kernel thread after mounting, which
  // would keep writing to the volume while a test reads its free space.
  std::vector<std::string> make = {mkfs->string(), "-q"};
  if (type == "ext4") {
    // -F lets mkfs.ext4 format a regular file without asking.
    make.insert(make.end(), {"-F", "-E", "lazy_itable_init=0,lazy_journal_init=0"});
  } else {
    make.push_back("-f");
  }
  make.push_back(image.string());
  auto made = run_process(make);
  if (made.status != 0) {
    skip_reason_ = "mkfs." + type + " failed: " + first_line(made.err);
    return;
  }
  auto mounted = run_process({mount->string(), "-o", "loop", image.string(), mount_point_.string()});
  if (mounted.status != 0) {
    skip_reason_ =
        "cannot loop-mount a " + type + " image (no loop device or not allowed): " + first_line(mounted.err);
    return;
  }
  mounted_ = true;
}

BtrfsVolume::~BtrfsVolume() {
  if (!mounted_) return;  // TempDir removes the image
  auto umount = find_tool("umount");
  if (!umount) return;
  // A plain unmount fails while something on the volume is open. The lazy one detaches it at once,
  // before dir_ is destroyed after this body.
  if (run_process({umount->string(), mount_point_.string()}).status != 0)
    run_process({umount->string(), "-l", mount_point_.string()});
}

void BtrfsVolume::sync() const {
  // syncfs flushes the whole file system behind a descriptor, so the root folder will do.
  int fd = ::open(mount_point_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

bool reflink_copy(const fs::path& from, const fs::path& to) {
  auto cp = find_tool("cp");
  if (!cp) return false;
  fs::create_directories(to.parent_path());
  // With "always", cp fails rather than falling back to a plain copy, so true means the blocks are
  // shared.
  return run_process({cp->string(), "--reflink=always", from.string(), to.string()}).status == 0;
}

}  // namespace druvo::testing

namespace druvo::testing {

void flush_file(const fs::path& path) {
  // With O_NOFOLLOW a symbolic link fails to open, so its target is not flushed.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::uint64_t allocated_bytes(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  // st_blocks counts 512-byte units whatever the file system's block size: 8 units are 4096 bytes.
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

}  // namespace druvo::testing
