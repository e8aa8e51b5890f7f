// Who a folder is on disk: its device and inode. A path names whatever sits there now; the pair
// names the folder that discovery met, so removal can tell a folder swapped in since.
#pragma once

#include <cstdint>
#include <filesystem>

namespace druvo {

struct DirId {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;  // 0 when unknown: no file system hands out inode 0

  bool known() const { return ino != 0; }
  friend bool operator==(const DirId&, const DirId&) = default;
};

// The identity of the directory at `path`, read without following a symbolic link at its end;
// unknown when the path is missing, a link or no directory.
DirId dir_id(const std::filesystem::path& path);

}  // namespace druvo
