// The guards on top of the discovery rules: whatever rule confirmed a candidate, it is not offered
// when it is something that cannot be made again, or not the user's to remove:
//
// - it is excluded by the user's `exclude_dirs` (dropped silently: the user asked for it);
// - it is owned by another user and lies under no configured scan root (the shared temporary
//   folder, caches);
// - it is a mount point, or a folder on its path below the scan root is one (a btrfs subvolume,
//   which has a device number of its own but is mounted nowhere, is an ordinary folder);
// - it, or a folder above it up to its scan root (or the home folder), holds a ".druvokeep";
// - it holds files tracked by git, or is itself tracked (a submodule);
// - it lies in a git repository whose index cannot be read (what cannot be read is kept);
// - it holds a git repository of its own anywhere inside (found while it is measured).
//
// Candidates held back this way are "kept", each with its reason, so the programs can say why.
// The same guards are asked again for each target right before it is removed
// (core/second_look.h): what the scan saw can be hours old by then.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/git_tracked.h"
#include "core/scanner.h"

namespace druvo {

namespace mounts {
class MountTable;
}

enum class KeepReason : std::uint8_t {
  OtherUser,
  MountPoint,
  KeepMarker,
  GitTracked,
  GitUnreadable,
  HoldsRepository,
};

// Every reason in the order the programs report them.
inline constexpr std::array<KeepReason, 6> ALL_KEEP_REASONS = {
    KeepReason::GitTracked, KeepReason::GitUnreadable, KeepReason::HoldsRepository,
    KeepReason::KeepMarker, KeepReason::OtherUser,     KeepReason::MountPoint};

// The reason's key in `druvo scan --json`: "other_user", "mount_point", "keep_marker",
// "git_tracked", "git_unreadable", "holds_repository".
std::string_view reason_key(KeepReason reason);

// The line `druvo` prints for `n` (at least 1) folders kept for `reason`: "kept 3 folders that
// hold files tracked by git", "kept 1 folder that holds files tracked by git", ...
std::string kept_line(KeepReason reason, std::size_t n);

struct KeptDir {
  std::filesystem::path path;
  TargetKind kind = TargetKind::Target;
  KeepReason reason = KeepReason::GitTracked;
  // What the reason refers to: why a repository could not be read (GitUnreadable), where the
  // repository inside lies (HoldsRepository); empty for the other reasons.
  std::string detail;
  friend bool operator==(const KeptDir&, const KeptDir&) = default;
};

// Why one folder was kept, as a person reads it: "holds files tracked by git", "in a git
// repository Druvo cannot read: {detail}", "holds a git repository at {detail}", ...
std::string kept_why(const KeptDir& kept);

// What the guards look at besides the candidates themselves.
struct GuardPlaces {
  std::vector<std::filesystem::path> roots;  // the configured scan roots in use
  std::optional<std::filesystem::path> home;
  std::vector<std::string> exclude_dirs;     // the configuration's patterns
  uid_t user = 0;                            // whose folders may be offered from outside the roots
  std::filesystem::path git = DEFAULT_GIT_PROGRAM;  // asked about what libgit2 cannot read
  // The scan's mount table, when known: resolving `exclude_dirs` stays out of remote mounts.
  std::shared_ptr<const mounts::MountTable> mounts;
};

struct Guarded {
  std::vector<TargetDir> offered;  // in their former order, `under_scan_root` set
  std::vector<KeptDir> kept;       // those of the cheap guards first, then those tracked by git
};

// Splits `candidates` into those that may be offered and those kept.
Guarded guard_targets(std::vector<TargetDir> candidates, const GuardPlaces& places);
// The same for candidates whose real paths (every link resolved, as `std::filesystem::canonical`
// gives them; indexed like `candidates`, empty when a path could not be resolved) the caller
// knows already.
Guarded guard_targets(std::vector<TargetDir> candidates, std::vector<std::string> real_paths,
                      const GuardPlaces& places);

// The same pass in two steps, so that candidates can be checked one by one as they are found,
// on several threads: every guard but git's, one candidate at a time (`CandidateGuard`), then
// git's for all that passed at once (`finish_guards`).
struct GuardVerdict {
  bool excluded = false;            // by `exclude_dirs`: dropped without a word
  std::optional<KeepReason> reason;  // kept back by a guard other than git's
  bool under_scan_root = false;
  // The folders holding the git repositories the candidate lies in, nearest first, for git's
  // check; looked for only when no other guard holds it back.
  std::vector<std::filesystem::path> repositories;
};

// Remembers what it found out about folders for the next candidate; one per thread.
class CandidateGuard {
 public:
  explicit CandidateGuard(const GuardPlaces& places);
  ~CandidateGuard();
  CandidateGuard(const CandidateGuard&) = delete;
  CandidateGuard& operator=(const CandidateGuard&) = delete;

  // `real_path` as for `guard_targets`.
  GuardVerdict check(const TargetDir& candidate, const std::string& real_path);

  // What a complete listing of the folder `dir` showed a moment ago: whether it holds an entry
  // named like the keep marker, and one named `.git`. The checks of the candidates found in it
  // take these answers instead of looking again.
  void note_listed(const std::filesystem::path& dir, bool keep_marker, bool git_entry);
  // What a status query of the folder `dir` (a link at its end not followed) told a moment ago:
  // whether a mount begins there, as the kernel reports it, and its device.
  void note_status(const std::filesystem::path& dir, bool mount_root, std::uint64_t device);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Every guard but git's for one folder at a time, asked afresh each time: nothing is remembered
// from an earlier look (the scan's answers may be hours old by the time a folder is removed), so
// any number of threads may share one. Copies share the settings.
class FreshGuard {
 public:
  explicit FreshGuard(const GuardPlaces& places);
  ~FreshGuard();
  FreshGuard(const FreshGuard&) = default;
  FreshGuard& operator=(const FreshGuard&) = default;

  // `real_path` as for `guard_targets`. The repository is not looked for (`verdict.repository` is
  // always empty): the caller asks git about the one folder itself. For `MountPoint`, `mount`
  // (when given) receives the folder that is the mount point: the candidate, or one above it.
  GuardVerdict check(const TargetDir& candidate, const std::string& real_path,
                     std::filesystem::path* mount = nullptr) const;

 private:
  struct Setting;
  std::shared_ptr<const Setting> setting_;
};

// The outcome of the pass for `candidates` already checked (`verdicts` and `real_paths` indexed
// alike), in the order and with the kept folders `guard_targets` gives; `git` as in `GuardPlaces`.
Guarded finish_guards(std::vector<TargetDir> candidates, std::vector<std::string> real_paths,
                      const std::vector<GuardVerdict>& verdicts,
                      const std::filesystem::path& git = DEFAULT_GIT_PROGRAM);

// Why removal must not touch `target` as `user`: it is owned by another user and was not found
// under a configured scan root. Nothing when it may go ahead (or cannot be examined, which the
// removal itself then reports).
std::optional<std::string> ownership_refusal(const TargetDir& target, uid_t user);

}  // namespace druvo
