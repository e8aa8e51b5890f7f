// A small btrfs file system in an image file, loop-mounted for the life of the object: the Linux
// stand-in for an APFS volume where clones share blocks. Needs root, mkfs.btrfs and a loop device;
// when any is missing, `skip_reason()` says why and tests skip.
//
// Made with type "ext4" it is a quiet volume of its own instead: nothing else writes to it, and
// ext4 frees exactly the blocks a removal gives back, so its free space can be compared with a
// prediction block for block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace druvo::testing {

class BtrfsVolume {
 public:
  explicit BtrfsVolume(const std::string& type = "btrfs");
  // Unmounts (lazily if still busy) and removes the image, whatever the test did.
  ~BtrfsVolume();
  BtrfsVolume(const BtrfsVolume&) = delete;
  BtrfsVolume& operator=(const BtrfsVolume&) = delete;

  // Why the volume could not be made, or nothing when it is mounted.
  const std::optional<std::string>& skip_reason() const { return skip_reason_; }
  // The mounted volume's root folder.
  const fs::path& root() const { return mount_point_; }
  fs::path operator/(const fs::path& rel) const { return mount_point_ / rel; }

  // Writes every pending change of the volume to its image, so that files have real extents.
  void sync() const;

 private:
  TempDir dir_{"btrfs"};
  fs::path mount_point_;
  bool mounted_ = false;
  std::optional<std::string> skip_reason_;
};

// Creates `to` as a reflink copy of `from` (shares every block); false when the copy failed.
bool reflink_copy(const fs::path& from, const fs::path& to);

// Forces a file's data to disk so that it has real extents rather than delayed allocations.
void flush_file(const fs::path& path);

// 512 × the allocated blocks of `path` (not following a link); 0 when it cannot be queried.
std::uint64_t allocated_bytes(const fs::path& path);

// The absolute path of a system tool in the usual places, or nothing.
std::optional<fs::path> find_tool(const std::string& name);

}  // namespace druvo::testing
