// Helpers for tests that build large or awkward trees and check what a delete left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace druvo::testing {

namespace fs = std::filesystem;

// The allocated bytes of the tree at `root` as the measurement counts them: 512 × the block count
// of every entry that is neither a directory nor a symbolic link; links are never followed.
// A missing root counts 0.
std::uint64_t tree_bytes(const fs::path& root);

// Number of entries below `root` (not counting `root`), links not followed; -1 when `root` is
// missing.
long count_entries(const fs::path& root);

// Creates `root` and a chain of `levels` directories below it ("d/d/d/..."), with one small file
// in the deepest one. Built with descriptors, so the depth is not limited by PATH_MAX.
void make_deep_tree(const fs::path& root, std::size_t levels);

// Creates `dir` holding `files` empty files and `dirs` empty subfolders.
void make_wide_dir(const fs::path& dir, std::size_t files, std::size_t dirs = 0);

// A memory-backed folder for temporary trees ("/dev/shm") when there is a writable one, else
// nothing. Tests about the shape of a huge tree use it: on a disk file system mounted with
// online discard, removing 100,000 directories waits minutes for the device, which says nothing
// about the code under test.
std::optional<fs::path> memory_tmp();

// Descriptors this process has open now.
std::size_t open_descriptor_count();

// Sets the immutable attribute (chattr +i) on `path` for the guard's lifetime. Nobody, root
// included, can unlink an immutable file or change the entries of an immutable directory.
// `active()` is false where the file system or the process cannot set it.
class ImmutableGuard {
 public:
  explicit ImmutableGuard(const fs::path& path);
  ~ImmutableGuard();
  ImmutableGuard(const ImmutableGuard&) = delete;
  ImmutableGuard& operator=(const ImmutableGuard&) = delete;

  bool active() const { return active_; }

 private:
  fs::path path_;
  bool active_ = false;
};

// `from` bind-mounted at `to` for the guard's lifetime (root only); `active()` is false where
// mounting is not allowed.
class BindMount {
 public:
  BindMount(const fs::path& from, const fs::path& to);
  ~BindMount();
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  bool active() const { return active_; }

 private:
  fs::path to_;
  bool active_ = false;
};

// A small tmpfs mounted at `dir` for the guard's lifetime (root only); `active()` is false where
// mounting is not allowed.
class TmpfsMount {
 public:
  explicit TmpfsMount(const fs::path& dir);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool active() const { return active_; }
  // Makes the mount read-only (after filling it); false when the remount failed.
  bool make_read_only();

 private:
  fs::path dir_;
  bool active_ = false;
};

}  // namespace druvo::testing
