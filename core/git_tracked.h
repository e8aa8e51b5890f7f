// Which candidate folders hold files that git tracks. Such a folder is someone's work, whatever
// its name says: a hand-written `build` folder, firmware committed under `target/release`, a
// vendored `node_modules`.
//
// Each candidate's repository is the nearest folder at or above it that holds a `.git` entry (a
// folder, or the file a worktree or a submodule has), on the candidate's own file system. Every
// repository's index is read once for all the candidates in it, through libgit2, which reads
// every index version, worktrees and submodules. A repository that is missing, bare or cannot
// be read means "no tracked files known": the discovery rules alone decide then.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace druvo {

// For each path of `candidates`, in order: whether it is tracked itself (a submodule) or holds a
// tracked file anywhere below it. Paths are taken as they are (symbolic links in them resolved).
std::vector<bool> holds_tracked_files(const std::vector<std::filesystem::path>& candidates);

// The same for candidates whose real paths (every link resolved, as `std::filesystem::canonical`
// gives them) the caller knows already; an empty one stands for a path that could not be resolved.
std::vector<bool> holds_tracked_files_at(const std::vector<std::string>& real_paths);

// The same in two steps, so that the first can run on several threads as candidates are found:
// each candidate's repository (`RepositoryLocator`, one per thread), then the reading of each
// repository's index once for all its candidates (`holds_tracked_files_in`).
class RepositoryLocator {
 public:
  RepositoryLocator();
  ~RepositoryLocator();
  RepositoryLocator(const RepositoryLocator&) = delete;
  RepositoryLocator& operator=(const RepositoryLocator&) = delete;

  // The repository folder of the candidate at `real_path` (as above); nothing when it lies in
  // none, or the path is empty.
  std::optional<std::filesystem::path> repository_of(const std::string& real_path);

  // Empties what it remembers about folders.
  void forget();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// `holds_tracked_files_at` for candidates whose repositories were located (`repositories` indexed
// like `real_paths`).
std::vector<bool> holds_tracked_files_in(const std::vector<std::string>& real_paths,
                                         const std::vector<std::optional<std::filesystem::path>>& repositories);

// What git says about one candidate.
struct GitAnswer {
  enum class State : std::uint8_t { Untracked, Tracked, Unreadable };
  State state = State::Untracked;
  std::string why;  // for Unreadable: what stopped the reading, as a person reads it
  friend bool operator==(const GitAnswer&, const GitAnswer&) = default;
};

// The answer for one candidate at `real_path` (as above), every repository it lies in read
// afresh: the look right before a removal, when the scan's answer may be hours old.
GitAnswer git_answer_for(const std::string& real_path);

}  // namespace druvo
