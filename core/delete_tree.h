// Deleting a directory tree in place, permanently, without ever following a symbolic link or
// leaving the tree.
//
// Only the root's parent is opened by its path. Every directory below is opened relative to its
// parent's descriptor with O_NOFOLLOW | O_DIRECTORY, and every entry is unlinked relative to the
// open directory that holds it, so a folder swapped for a symbolic link while the delete runs
// can only ever cost the link itself. The walk is iterative and keeps a bounded number of
// descriptors open, so neither the stack nor the descriptor table limits the depth of a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dir_id.h"

namespace druvo {

struct DeleteOptions {
  // The folder the caller means to delete. When known, the root opened below its parent must be
  // this very folder; a parent path swapped for a link to a look-alike tree is refused instead
  // of followed.
  DirId root_id;
  // Directory descriptors kept open at once (at least 1). Ancestors beyond the bound are closed
  // on the way down and re-opened through ".." on the way back, after checking that ".." is still
  // the very directory (device and inode) that was opened on the way down.
  std::size_t max_open_dirs = 48;
  // Called right after each directory below the root has been opened, with its depth (a child
  // of the root is depth 1). Lets tests change the tree at an exact moment of the delete.
  std::function<void(std::size_t depth)> after_open;
  // Called just before the root's parent is opened by its path, for the same purpose.
  std::function<void()> before_parent_open;
};

// What a delete achieved.
struct TreeDelete {
  // Why the delete stopped: the system's error text ("Permission denied (os error 13)"), or
  // MOVED_DURING_DELETE. Empty when the whole tree, root included, is gone.
  std::string error;
  // The root was a symbolic link, not a directory, missing, or another folder than `root_id`
  // when it was opened: the delete never started and nothing was touched.
  bool root_changed = false;
  // Where the delete stopped, relative to the root (empty for the root itself): the deepest
  // folder or entry that could not be listed, opened or removed.
  std::filesystem::path failed_at;

  bool ok() const { return error.empty(); }
};

// A folder being deleted was moved away from where the delete found it; the delete stops
// rather than carry on in a place that is no longer inside the target.
inline constexpr const char* MOVED_DURING_DELETE = "a folder was moved while it was being deleted";

// A folder below the root lies on another device without being a mount point (a btrfs
// subvolume): it is not part of the tree on the root's device, so the delete stops there.
inline constexpr const char* OTHER_DEVICE =
    "lies on another device (a btrfs subvolume): removal never crosses a device boundary";

// The folder opened at the root's path is not the one the caller meant.
inline constexpr const char* ROOT_CHANGED = "the folder at this path is not the one that was scanned";

// Deletes `root` and everything below it. Entries that vanish meanwhile are not errors; any other
// error stops the delete at once and what was deleted stays deleted. A mount point below the root
// (another file system, or a bind mount of any folder) is never entered: the delete stops there
// with the error that removing the mount point would give ("Device or resource busy"). Nor is a
// folder on another device that is no mount (a btrfs subvolume): the delete stops there with
// OTHER_DEVICE. A root that is either is refused before anything is removed.
TreeDelete delete_tree(const std::filesystem::path& root, const DeleteOptions& options = {});

namespace delete_detail {

// One entry of a directory listing; `name` is NUL-terminated and stays valid until the next
// `fill`.
struct DirEntry {
  std::string_view name;
  bool is_dir = false;  // the listing says directory; other entries may still turn out to be one
  std::uint64_t ino = 0;  // the inode number the listing gives
};

// Who an open directory is, for the checks on the way down and back up.
struct DirIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool mount_root = false;  // the root of a mount, bind mounts of the same file system included
};
// Fills `id` for the open directory `fd`; false with errno set when the system cannot tell.
bool identify(int fd, DirIdentity& id);

// Reads a directory in large batches straight from the system (the platform's layer).
class DirReader {
 public:
  DirReader();
  // Reads the next batch of `fd`'s entries: the byte count, 0 at the end, or -1 with errno set.
  long fill(int fd);
  // The next entry of the batch, "." and ".." skipped; false when the batch is used up.
  bool next(DirEntry& entry);

 private:
  std::vector<char> buf_;
  long len_ = 0;
  long pos_ = 0;
};

}  // namespace delete_detail

}  // namespace druvo
