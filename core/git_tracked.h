// Which candidate folders hold files that git tracks. Such a folder is someone's work, whatever
// its name says: a hand-written `build` folder, firmware committed under `target/release`, a
// vendored `node_modules`.
//
// A candidate lies in every repository above it: each folder at or above it holding a `.git`
// entry (a folder, or the file a worktree or a submodule has), up to the boundary of the
// candidate's file system. All of them are asked, not only the nearest: a scaffolding tool's
// fresh `git init` inside a monorepo tracks nothing while the monorepo tracks the files, and a
// submodule's root is itself an entry of its parent's index. Every repository's index is read
// once for all the candidates in it, through libgit2.
//
// libgit2 refuses what it cannot read (a split or sparse index, an index whose trailer is zeros,
// a SHA-256 repository, a repository extension it does not know, a `.git` file naming a folder
// that is gone); none of these is read wrongly without an error. The git program is asked then
// (`git ls-files`), and when it cannot read the index either, every candidate in that repository
// is kept as unreadable: what cannot be read is never offered. Only an empty `.git` folder is no
// repository at all, as git sees it too. A bare repository has no index and tracks nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace druvo {

// What git says about one candidate.
struct GitAnswer {
  enum class State : std::uint8_t { Untracked, Tracked, Unreadable };
  State state = State::Untracked;
  std::string why;  // for Unreadable: what stopped the reading, as a person reads it
  friend bool operator==(const GitAnswer&, const GitAnswer&) = default;
};

// The git program asked when libgit2 cannot read a repository: a path, or a bare name looked for
// on PATH when it is needed (tests point it at a fake program or at nothing).
inline constexpr const char* DEFAULT_GIT_PROGRAM = "git";

// For each path of `candidates`, in order: whether it is tracked itself (a submodule) or holds a
// tracked file anywhere below it, in any repository it lies in. Paths are taken as they are
// (symbolic links in them resolved).
std::vector<GitAnswer> git_answers(const std::vector<std::filesystem::path>& candidates,
                                   const std::filesystem::path& git = DEFAULT_GIT_PROGRAM);

// The same for candidates whose real paths (every link resolved, as `std::filesystem::canonical`
// gives them) the caller knows already; an empty one stands for a path that could not be resolved.
std::vector<GitAnswer> git_answers_at(const std::vector<std::string>& real_paths,
                                      const std::filesystem::path& git = DEFAULT_GIT_PROGRAM);

// The same in two steps, so that the first can run on several threads as candidates are found:
// each candidate's repositories (`RepositoryLocator`, one per thread), then the reading of each
// repository's index once for all its candidates (`git_answers_in`).
class RepositoryLocator {
 public:
  RepositoryLocator();
  ~RepositoryLocator();
  RepositoryLocator(const RepositoryLocator&) = delete;
  RepositoryLocator& operator=(const RepositoryLocator&) = delete;

  // The folders holding a `.git` entry at or above the candidate at `real_path` (as above),
  // nearest first; none when it lies in no repository, or the path is empty.
  std::vector<std::filesystem::path> repositories_of(const std::string& real_path);

  // What the caller read about the folder `dir` a moment ago, taken as if the locator had read
  // it: its device (a link at its end not followed; nothing when it could not be examined), and
  // whether a `.git` entry is in it, as a complete listing of it showed.
  void note_device(const std::string& dir, std::optional<std::uint64_t> device);
  void note_git_entry(const std::string& dir, bool present);

  // Empties what it remembers about folders.
  void forget();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// `git_answers_at` for candidates whose repositories were located (`repositories` indexed like
// `real_paths`).
std::vector<GitAnswer> git_answers_in(const std::vector<std::string>& real_paths,
                                      const std::vector<std::vector<std::filesystem::path>>& repositories,
                                      const std::filesystem::path& git = DEFAULT_GIT_PROGRAM);

// Answers for one candidate at a time, each as the repositories it lies in say now: the look
// right before a removal, when the scan's answer may be hours old. The repositories are located
// afresh for every candidate; an index read for an earlier candidate is used again only while
// its file (and the `.git` entry leading to it) is the same file, unchanged, and was not written
// in the moments before it was read (a write within the same instant could go unseen). So a
// clean of many targets in one large repository reads its index once, and a `git add` between
// two removals is seen by the second. Safe to share between threads.
class FreshGitAnswers {
 public:
  explicit FreshGitAnswers(std::filesystem::path git = DEFAULT_GIT_PROGRAM);
  ~FreshGitAnswers();
  FreshGitAnswers(const FreshGitAnswers&) = delete;
  FreshGitAnswers& operator=(const FreshGitAnswers&) = delete;

  GitAnswer answer_for(const std::string& real_path);
  // How many indexes were read (by libgit2 or the git program) so far.
  std::size_t reads() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The answer for one candidate at `real_path` (as above), every repository it lies in read
// afresh.
GitAnswer git_answer_for(const std::string& real_path);
GitAnswer git_answer_for(const std::string& real_path, const std::filesystem::path& git);

}  // namespace druvo
