// What reading one directory (not its sub-directories) yields for a size walk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/saturating.h"
#include "core/timestamp.h"

namespace druvo {

struct Found {
  // Full paths of the sub-directories, in the order the reader met them.
  std::vector<std::filesystem::path> subdirs;
  // Newest modification time of the directory itself and every entry of any kind.
  std::optional<Timestamp> modified;
  // Newest modification time of the regular files; absent when there are none.
  std::optional<Timestamp> content_modified;
  // Allocated bytes of the entries that are neither directories nor symbolic links (saturating).
  std::uint64_t bytes = 0;
  // The directory was not read completely; every other field is then empty.
  bool failed = false;

  static Found failure() {
    Found f;
    f.failed = true;
    return f;
  }
};

// Keeps the newer of `into` and `t`; an absent time never replaces a present one.
inline void keep_newest(std::optional<Timestamp>& into, const std::optional<Timestamp>& t) {
  if (t && (!into || *t > *into)) into = t;
}

// Allocated bytes of `blocks` 512-byte blocks. A count at or above 2^55 cannot be a real file
// (its product would not fit 64 bits) and counts as the largest value.
constexpr std::uint64_t allocated_bytes(std::uint64_t blocks) {
  return blocks >= (std::uint64_t{1} << 55) ? U64_MAX : blocks * 512;
}

// `dir` joined with an entry name, built as one string (no normalisation: the walk needs speed
// and the names come straight from the directory).
inline std::filesystem::path join_name(const std::filesystem::path& dir, const char* name, std::size_t len) {
  std::string s;
  const std::string& d = dir.native();
  s.reserve(d.size() + 1 + len);
  s.append(d);
  if (!s.empty() && s.back() != '/') s.push_back('/');
  s.append(name, len);
  return std::filesystem::path(std::move(s));
}

}  // namespace druvo
