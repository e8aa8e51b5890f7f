// Writes a generated tree below one folder and nowhere else. Every entry is made relative to an
// open descriptor of its parent folder, every folder is entered with O_NOFOLLOW, and names never
// hold "/" or "..", so neither a symbolic link already in the folder nor one the generator made
// can lead a write outside it. Files get real blocks (their bytes are written, never skipped).
//
// Errors are sticky, like a stream's fail bit: after the first failure every later operation of
// the writer does nothing, and error() tells what went wrong and where.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace druvo::bench {

struct TreeStats {
  std::uint64_t dirs = 0;
  std::uint64_t files = 0;
  std::uint64_t links = 0;
  std::uint64_t bytes = 0;  // logical bytes of the files written

  std::uint64_t entries() const { return dirs + files + links; }
  void add(const TreeStats& other);
};

class TreeWriter;

// An open folder of the tree. Cheap to move; closes its descriptor when dropped.
class Dir {
 public:
  Dir(Dir&& other) noexcept;
  Dir& operator=(Dir&& other) noexcept;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir();

  // Makes (or, in a folder written before with --force, reuses) the sub-folder `name`.
  Dir dir(std::string_view name);
  // Opens the sub-folder `name` that an earlier dir() made, without counting it again; used by
  // threads that write into folders the main thread laid out.
  Dir enter(std::string_view name);
  // A file of `size` bytes cut from the writer's seeded noise.
  void file(std::string_view name, std::uint64_t size);
  // A file holding exactly `content`.
  void text(std::string_view name, std::string_view content);
  // A symbolic link `name` whose target text is `target` (never resolved by the generator).
  void link(std::string_view name, std::string_view target);

  // The folder's path relative to the tree's root ("" for the root itself).
  const std::string& path() const { return path_; }

 private:
  friend class TreeWriter;
  Dir(TreeWriter* writer, int fd, std::string path) : writer_(writer), fd_(fd), path_(std::move(path)) {}
  bool usable(std::string_view name);
  std::string child(std::string_view name) const;
  int create_file(std::string_view name);
  void write_all(int fd, std::string_view name, const char* data, std::uint64_t size, std::uint64_t offset);

  TreeWriter* writer_;
  int fd_;  // -1 in a dry run and after a failure
  std::string path_;
};

class TreeWriter {
 public:
  // Opens `root` for writing, creating it (not its parents) when it does not exist. Refuses a
  // root that is a symbolic link or not a folder, and a folder that is not empty unless
  // `allow_non_empty`; in that case entries of the same name are replaced (files and links) or
  // reused (folders), and a symbolic link where a folder is wanted stops the run.
  static Result<std::unique_ptr<TreeWriter>> open(const std::filesystem::path& root, bool allow_non_empty,
                                                  std::uint64_t seed);
  // A writer that writes nothing and only counts; with `record` it also lists every entry
  // ("d path", "f path size", "l path -> target"), which tests compare.
  static std::unique_ptr<TreeWriter> dry_run(bool record);

  ~TreeWriter();

  // Another writer on the same root with its own counts and error, for another thread.
  std::unique_ptr<TreeWriter> fork() const;
  // Adds a forked writer's counts, listing and (if this one has none) error.
  void merge(TreeWriter& other);

  Dir root();
  const TreeStats& stats() const { return stats_; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  const std::vector<std::string>& listing() const { return listing_; }

 private:
  friend class Dir;
  TreeWriter() = default;
  void fail(const std::string& path, int err);
  void fail(const std::string& message);

  int root_fd_ = -1;  // -1 in a dry run
  bool replace_ = false;
  bool record_ = false;
  std::shared_ptr<const std::string> noise_;
  TreeStats stats_;
  std::string error_;
  std::vector<std::string> listing_;
};

}  // namespace druvo::bench
