// What reading one directory (not its sub-directories) yields for a size walk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dir_id.h"
#include "core/fd.h"
#include "core/saturating.h"
#include "core/timestamp.h"

namespace druvo {

// A file with more than one name, met while reading a directory.
struct LinkedFile {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::uint64_t bytes = 0;  // allocated
  std::uint64_t nlink = 0;  // names the file has on its volume, inside the tree or not
};

// The files with several names a measurement has counted, by device and inode, so that each is
// counted once however many of its names lie in the tree (as du does). Cargo links every binary
// under two names; counting both would overstate every Rust target.
//
// It also counts the names met per file: a file with fewer names in the tree than it has in all
// (pnpm links every installed file to its content store) keeps its blocks when the tree goes, so
// its bytes are "shared with outside".
class SeenLinks {
 public:
  // The bytes of those files not met before.
  std::uint64_t add(const std::vector<LinkedFile>& files) {
    std::uint64_t fresh = 0;
    for (const LinkedFile& f : files) {
      auto [it, inserted] = seen_.try_emplace({f.dev, f.ino}, Entry{f.bytes, f.nlink, 0});
      ++it->second.met;
      if (inserted) fresh = sat_add(fresh, f.bytes);
    }
    return fresh;
  }

  // The bytes of the files met here that have more names than were met.
  std::uint64_t shared() const {
    std::uint64_t bytes = 0;
    for (const auto& [id, e] : seen_)
      if (e.met < e.nlink) bytes = sat_add(bytes, e.bytes);
    return bytes;
  }

 private:
  struct Entry {
    std::uint64_t bytes;
    std::uint64_t nlink;  // as first read; a later change is the other name's business
    std::uint64_t met;
  };
  std::map<std::pair<std::uint64_t, std::uint64_t>, Entry> seen_;
};

struct Found {
  // Full paths of the sub-directories, in the order the reader met them.
  std::vector<std::filesystem::path> subdirs;
  // Newest modification time of the directory itself and every entry of any kind.
  std::optional<Timestamp> modified;
  // Newest modification time of the regular files; absent when there are none.
  std::optional<Timestamp> content_modified;
  // Allocated bytes of the entries that are neither directories nor symbolic links (saturating),
  // except the files with more than one name, which are in `linked`.
  std::uint64_t bytes = 0;
  std::vector<LinkedFile> linked;
  // This directory, when one of its entries (of any type) is named ".git": a repository, or the
  // file that links a worktree or a submodule to one. Removing the tree would remove it, and a
  // clone's local commits are nowhere else.
  std::optional<std::filesystem::path> repository;
  // The device the directory lies on, when the reader asked (every sub-directory it lists lies
  // on the same one: an entry on another device is never counted nor entered).
  std::optional<std::uint64_t> device;
  // The directory's identity, when the reader was asked for it and could read it.
  std::optional<DirId> id;
  // The directory's open descriptor, kept when it has sub-directories and the reader could spare
  // it: each of them is then opened by its name within it (see `bulk::Known::parent`), so that
  // no link put on the way since this reading can lead the walk out of the target.
  std::shared_ptr<const Fd> held;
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

// Notes the entry `name` of the directory `dir` being read into `found` (see `repository`). Runs
// for every entry the size walk meets, so the name is never measured first: almost every name
// differs from ".git" in its first two bytes.
inline void note_entry(Found& found, const std::filesystem::path& dir, const char* name) {
  if (name[0] == '.' && name[1] == 'g' && name[2] == 'i' && name[3] == 't' && name[4] == '\0' && !found.repository)
    found.repository = dir;
}
inline void note_entry(Found& found, const std::filesystem::path& dir, std::string_view name) {
  if (name == ".git" && !found.repository) found.repository = dir;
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
