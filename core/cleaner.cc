#include "core/cleaner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/cache.h"
#include "core/delete_tree.h"
#include "core/guards.h"
#include "core/fd_budget.h"
#include "core/os_error.h"
#include "core/overlap_guard.h"
#include "core/saturating.h"
#include "core/simulators.h"
#include "core/toolchains.h"

namespace druvo {

void CleanResult::add(const TargetDir& target, const Removal& outcome) {
  if (std::holds_alternative<Removed>(outcome)) {
    freed = sat_add(freed, target.size - std::min(target.shared, target.size));
    removed += 1;
    gone.push_back(target.path);
  } else if (const auto* p = std::get_if<Partial>(&outcome)) {
    freed = sat_add(freed, p->freed);
    failures.push_back({target.path, p->message, true});
  } else {
    failures.push_back({target.path, std::get<Failed>(outcome).message, false});
  }
}

namespace {

// One attempt at removing the target by its kind: success, or the message of what stopped it.
// `refused` is set when the deleter found the path changed before it touched anything.
Status attempt(const TargetDir& target, const DeleteOptions& options, bool& refused) {
  switch (target.kind) {
    case TargetKind::Toolchain: return toolchains::uninstall(target.path);
    case TargetKind::Simulator: return simulators::clean(target.path);
    default: break;
  }
  DeleteOptions checked = options;
  checked.root_id = target.id;
  TreeDelete done = delete_tree(target.path, checked);
  if (done.ok()) return Status::success();
  refused = done.root_changed;
  // "Permission denied" alone would send the user to the target; the folder that refused can be
  // thousands of levels below it.
  if (!done.failed_at.empty()) return fail(done.error + " at " + (target.path / done.failed_at).native());
  return fail(std::move(done.error));
}

// The path is still the directory discovery found, reached without a symbolic link at its end.
// A target whose folder was never identified is refused too: nothing vouches for it.
bool still_the_folder(const TargetDir& target) {
  return target.id.known() && dir_id(target.path) == target.id;
}

// Whether a removal got as far as touching the disk; a refused target was left as it was.
bool attempted(const Removal& outcome) {
  const auto* failed = std::get_if<Failed>(&outcome);
  return !failed || failed->message != PATH_CHANGED;
}

// A target inside another target of the batch is gone because that target's removal took it
// along: it is removed, and its bytes (kept apart from the outer target's by the measurement)
// count as freed.
bool taken_by_enclosing(OverlapGuard& overlap, std::size_t i, const TargetDir& target) {
  if (!overlap.enclosing_attempted(i)) return false;
  struct stat st;
  if (::lstat(target.path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) return false;
  cache::forget(target.path);
  return true;
}

}  // namespace

Removal remove_target(const TargetDir& target, const SecondLook& look) {
  DeleteOptions options;
  options.max_open_dirs = removal_budget(1).dirs_per_worker;
  return remove_target(target, look, options);
}

Removal remove_target(const TargetDir& target, const SecondLook& look, const DeleteOptions& options) {
  if (!still_the_folder(target)) return Failed{PATH_CHANGED};
  if (std::optional<std::string> refused = ownership_refusal(target, ::geteuid())) return Failed{std::move(*refused)};
  // What the scan's guards said may be out of date by now; they are asked again, last thing
  // before the disk is touched.
  if (std::optional<std::string> refused = look.refusal(target)) return Failed{std::move(*refused)};
  // Whatever happens next, what the cache knew about this folder is no longer true.
  cache::forget(target.path);
  bool refused = false;
  Status result = attempt(target, options, refused);
  // The check above and the deleter's own open of the path are two looks; a path swapped in
  // between (the target itself, or a folder above it, for a link) is refused by the deleter
  // untouched, and is reported as the check would have.
  if (refused) return Failed{PATH_CHANGED};
  return settle(target, result);
}

Removal settle(const TargetDir& target, const Status& attempt) {
  if (attempt.ok()) return Removed{};
  struct stat st;
  if (::stat(target.path.c_str(), &st) != 0) {
    // Only a path that is no longer there (it or a parent is gone) shows the removal went
    // through; any other error says nothing about what is left, so nothing counts as freed.
    if (errno == ENOENT || errno == ENOTDIR) return Removed{};
    return Failed{os_error_text(errno)};
  }
  std::uint64_t left = measure_dir_with_modified(target.path).first;
  if (left < target.size) return Partial{attempt.error(), target.size - left, left};
  return Failed{attempt.error()};
}

void remove_targets(const std::vector<TargetDir>& targets, const SecondLook& look,
                    const std::function<void(std::size_t)>& on_start,
                    const std::function<void(std::size_t, Removal)>& on_done,
                    const std::function<bool()>& should_stop) {
  const std::size_t n = targets.size();
  const RemovalBudget budget = removal_budget(std::clamp<std::size_t>(n, 1, MAX_REMOVAL_WORKERS));
  DeleteOptions options;
  options.max_open_dirs = budget.dirs_per_worker;
  std::atomic<std::size_t> next{0};
  OverlapGuard overlap(targets);
  auto work = [&] {
    while (!should_stop()) {
      std::size_t i = next.fetch_add(1);
      if (i >= n) return;
      overlap.enter(i);
      on_start(i);
      Removal outcome = taken_by_enclosing(overlap, i, targets[i]) ? Removal{Removed{}}
                                                                   : remove_target(targets[i], look, options);
      overlap.leave(i, attempted(outcome));
      on_done(i, std::move(outcome));
    }
  };
  const std::size_t wanted = budget.workers;
  std::vector<std::jthread> workers;
  workers.reserve(wanted);
  try {
    for (std::size_t k = 0; k < wanted; ++k) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // The system would not give another thread; the ones already running share the list.
  }
  if (workers.empty()) work();
}

CleanResult clean_all(const std::vector<TargetDir>& targets, const SecondLook& look,
                      const std::function<bool()>& should_stop) {
  CleanResult result;
  std::mutex mu;
  remove_targets(
      targets, look, [](std::size_t) {},
      [&](std::size_t i, Removal outcome) {
        std::lock_guard lock(mu);
        result.add(targets[i], outcome);
      },
      [&] { return should_stop && should_stop(); });
  return result;
}

CleanResult clean_old(const std::vector<TargetDir>& targets, const VerifiedTimes& verified, Duration max_age,
                      const SecondLook& look, const std::function<bool()>& should_stop) {
  Timestamp now = Timestamp::now();
  std::vector<TargetDir> old;
  for (const TargetDir& t : targets) {
    auto age = verified_age(t, verified, now);
    if (age && *age >= max_age) old.push_back(t);
  }
  return clean_all(old, look, should_stop);
}

std::optional<Duration> verified_age(const TargetDir& target, const VerifiedTimes& verified, Timestamp now) {
  auto it = verified.find(target.path);
  if (it == verified.end()) return std::nullopt;
  return elapsed(it->second, now);
}

}  // namespace druvo
