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

#include <filesystem>
#include <string>
#include <vector>

namespace druvo {

// For each path of `candidates`, in order: whether it is tracked itself (a submodule) or holds a
// tracked file anywhere below it. Paths are taken as they are (symbolic links in them resolved).
std::vector<bool> holds_tracked_files(const std::vector<std::filesystem::path>& candidates);

// The same for candidates whose real paths (every link resolved, as `std::filesystem::canonical`
// gives them) the caller knows already; an empty one stands for a path that could not be resolved.
std::vector<bool> holds_tracked_files_at(const std::vector<std::string>& real_paths);

}  // namespace druvo
