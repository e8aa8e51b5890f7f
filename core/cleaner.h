// Removing targets and telling, for each one, what really happened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/delete_tree.h"
#include "core/result.h"
#include "core/scanner.h"
#include "core/second_look.h"
#include "core/sizes.h"
#include "core/timestamp.h"

namespace druvo {

struct Removed {
  friend bool operator==(const Removed&, const Removed&) = default;
};
struct Partial {
  std::string message;
  std::uint64_t freed = 0;      // scanned size minus `remaining`, always > 0
  std::uint64_t remaining = 0;  // the size measured after the failure
  friend bool operator==(const Partial&, const Partial&) = default;
};
struct Failed {
  std::string message;
  friend bool operator==(const Failed&, const Failed&) = default;
};
// The outcome of removing one target.
using Removal = std::variant<Removed, Partial, Failed>;

// A target of a batch that is not gone.
struct CleanFailure {
  std::filesystem::path path;
  std::string message;
  bool partly_removed = false;  // `Partial`: some of it is gone; otherwise it is all still there

  friend bool operator==(const CleanFailure&, const CleanFailure&) = default;
};

// The sum of a batch of removals.
struct CleanResult {
  std::vector<CleanFailure> failures;  // in completion order
  // Saturating. A removed target counts its size less its bytes shared with outside (files that
  // keep a name elsewhere keep their blocks); files whose every name lay in removed targets are
  // added by the caller that knows them (`LinkCensus`).
  std::uint64_t freed = 0;
  std::uint64_t removed = 0;                   // `Removed` outcomes only
  std::vector<std::filesystem::path> gone;     // the `Removed` targets' paths, in completion order

  void add(const TargetDir& target, const Removal& outcome);
};

// At most this many targets are removed at once, whatever the number of processors.
inline constexpr std::size_t MAX_REMOVAL_WORKERS = 4;

inline constexpr const char* PATH_CHANGED = "path changed since scan (symlink or missing)";

// Removes one target on the calling thread and classifies the outcome. The folder at the
// target's path must still be the one discovery identified (`TargetDir::id`), and `look` must
// find no reason to keep it right now; a target it refuses is `Failed` with its reason and left
// untouched. A failed delete's message names where inside the target it stopped: "{error} at
// {path}".
Removal remove_target(const TargetDir& target, const SecondLook& look);
// The same with the deleter's options (its test hooks); the identity check is always added.
Removal remove_target(const TargetDir& target, const SecondLook& look, const DeleteOptions& options);
// Classifies the raw result of an attempt on `target`. After a failed attempt only a path that
// is no longer there counts as removed; any other error reading it is `Failed` with that error.
Removal settle(const TargetDir& target, const Status& attempt);

// Removes `targets` on one to four worker threads (fewer when the limit on open descriptors is too
// low for four), each through `remove_target` with `look`; returns when all workers have ended.
// Each worker asks `should_stop` before it claims a target; all callbacks may run concurrently.
// Targets lying inside one another are removed one after the other, and an inner target that
// an outer one's removal took along is `Removed`.
void remove_targets(const std::vector<TargetDir>& targets, const SecondLook& look,
                    const std::function<void(std::size_t)>& on_start,
                    const std::function<void(std::size_t, Removal)>& on_done,
                    const std::function<bool()>& should_stop);

// Removes `targets` (see `remove_targets`); once `should_stop` says so, the targets not yet
// started are left as they are (neither removed nor failed).
CleanResult clean_all(const std::vector<TargetDir>& targets, const SecondLook& look,
                      const std::function<bool()>& should_stop = {});
// Removes the targets whose verified age is known and at least `max_age`.
CleanResult clean_old(const std::vector<TargetDir>& targets, const VerifiedTimes& verified, Duration max_age,
                      const SecondLook& look, const std::function<bool()>& should_stop = {});
// Now minus the target's verified time; nothing without one or when it is later than now.
std::optional<Duration> verified_age(const TargetDir& target, const VerifiedTimes& verified, Timestamp now);

}  // namespace druvo
