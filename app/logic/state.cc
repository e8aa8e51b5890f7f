/*
 * Keeps the application state in a per-thread slot behind a borrow flag, and does the arithmetic
 * on its target list. Ticks, settled marks and clean items all name targets by position, so
 * whatever reorders the list must rebuild those sets in the same step. The size totals share one
 * rule: the analysis answers while it covers the current list, otherwise the sizes are added with
 * saturation. Disk figures start from a path chosen by falling through scan roots, targets and
 * home.
 */
#include "app/logic/state.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/disk.h"
#include "core/home.h"
#include "core/saturating.h"

namespace druvo::app {

namespace {

// The main thread's slot. Being thread-local, a background thread that tried to borrow would
// find no state at all rather than race with the main thread.
thread_local std::optional<AppState> APP_STATE;
thread_local bool BORROWED = false;

}  // namespace

bool is_final(ItemState s) { return s != ItemState::Waiting && s != ItemState::Removing; }

void install(AppState state) {
  // Replacing the state now would destroy the object that the running operation still holds by
  // reference.
  if (BORROWED) {
    std::fputs("druvo: the application state was replaced while borrowed\n", stderr);
    std::abort();
  }
  APP_STATE.emplace(std::move(state));
}

void uninstall() {
  if (BORROWED) {
    std::fputs("druvo: the application state was removed while borrowed\n", stderr);
    std::abort();
  }
  APP_STATE.reset();
}

namespace detail {

AppState* begin_borrow() {
  // Absence is checked before the flag, so a borrow that finds nothing leaves the flag clear and
  // needs no `end_borrow`.
  if (!APP_STATE) return nullptr;
  if (BORROWED) {
    std::fputs("druvo: nested borrow of the application state\n", stderr);
    std::abort();
  }
  BORROWED = true;
  return &*APP_STATE;
}

void end_borrow() { BORROWED = false; }

}  // namespace detail

std::optional<std::filesystem::path> first_readable_root(
    const std::vector<std::filesystem::path>& scan_dirs) {
  for (const auto& dir : scan_dirs) {
    struct stat st {};
    // Only metadata is asked for, so a root that exists but cannot be listed still qualifies.
    if (::stat(dir.c_str(), &st) == 0) return dir;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> reference_path_for(const std::vector<std::filesystem::path>& scan_dirs,
                                                        const std::vector<TargetDir>& targets) {
  if (auto root = first_readable_root(scan_dirs)) return root;
  // This path is returned without a check that it exists, so the volume query on it may still
  // fail.
  if (!targets.empty()) return targets.front().path;
  // With no root and nothing found (a first run, an empty home), the disk of the home folder
  // is the one the user means.
  if (auto home = home_dir()) {
    struct stat st {};
    if (::stat(home->c_str(), &st) == 0) return *home;
  }
  return std::nullopt;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> volume_of(const std::filesystem::path& path) {
  auto space = disk_space(path);
  if (!space) return std::nullopt;
  return std::pair{space->available, space->total};
}

std::optional<std::filesystem::path> AppState::reference_path() const {
  return reference_path_for(config.scan_dirs, targets);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> AppState::disk_stats() const {
  auto path = reference_path();
  if (!path) return std::nullopt;
  return volume_of(*path);
}

void AppState::finish_sizing(bool keep_order) {
  // `order[p]` is the old index of the target that moves to position p. Sizes 3, 0, 8, 6, all
  // settled, give {2, 3, 0}, and a tick on old index 0 becomes a tick on 2.
  std::vector<std::size_t> order = settled_order(targets, settled);
  // Ascending old indices restore the list's own order, with the empty targets still left out: {2,
  // 3, 0} becomes {0, 2, 3}.
  if (keep_order) std::sort(order.begin(), order.end());
  order_pending = keep_order;
  std::vector<TargetDir> sorted;
  IndexSet now_selected;
  sorted.reserve(order.size());
  for (std::size_t p = 0; p < order.size(); ++p) {
    if (selected.contains(order[p])) now_selected.insert(p);
    sorted.push_back(targets[order[p]]);
  }
  targets = std::move(sorted);
  held.clear();  // measured empty, so not among the sorted
  settled.clear();
  for (std::size_t p = 0; p < targets.size(); ++p) settled.insert(settled.end(), p);
  selected = std::move(now_selected);
}

bool AppState::group_settled(ArtifactGroup group) const {
  if (targets.empty()) return true;
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (targets[i].group() == group && !settled.contains(i)) return false;
  return true;
}

void AppState::reset_selection() {
  selected.clear();
  expanded.clear();
}

std::uint64_t AppState::total_size() const {
  if (reclaim && reclaim->covers(targets)) return reclaim->bytes(targets, [](std::size_t, const TargetDir&) { return true; });
  std::uint64_t sum = 0;
  for (const TargetDir& t : targets) sum = sat_add(sum, t.size);
  return sum;
}

namespace {

// Indices of the targets a clean removed whole.
IndexSet removed_by(const std::optional<CleanProgress>& run) {
  IndexSet out;
  if (!run) return out;
  for (const CleanItem& item : run->items)
    if (item.state == ItemState::Removed) out.insert(item.index);
  return out;
}

}  // namespace

std::uint64_t AppState::total_left() const {
  // A target named by both runs must be left out once, hence the union of sets rather than two
  // subtractions.
  IndexSet gone = removed_by(clean);
  IndexSet finished_gone = removed_by(finished);
  gone.insert(finished_gone.begin(), finished_gone.end());
  if (gone.empty()) return total_size();
  auto kept = [&](std::size_t i, const TargetDir&) { return !gone.contains(i); };
  if (reclaim && reclaim->covers(targets)) return reclaim->bytes(targets, kept);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (kept(i, targets[i])) sum = sat_add(sum, targets[i].size);
  return sum;
}

void AppState::forget_removed() {
  IndexSet gone = removed_by(clean);
  IndexSet finished_gone = removed_by(finished);
  gone.insert(finished_gone.begin(), finished_gone.end());
  if (gone.empty()) return;
  // Sizes are zeroed rather than entries erased, so every other index keeps its meaning. The
  // analysis goes too, because its figures still count the removed targets.
  for (std::size_t i : gone)
    if (i < targets.size()) targets[i].size = 0;
  reclaim.reset();
}

std::uint64_t AppState::selected_size() const { return reclaimable(selected); }

std::uint64_t AppState::reclaimable(const IndexSet& which) const {
  if (reclaim && reclaim->covers(targets))
    return reclaim->bytes(targets, [&](std::size_t i, const TargetDir&) { return which.contains(i); });
  std::uint64_t sum = 0;
  for (std::size_t i : which)
    if (i < targets.size()) sum = sat_add(sum, targets[i].size);
  return sum;
}

// A measured value, even zero, replaces the remembered one; without one the remembered value is
// used, else zero. The target's size must be set first, since it caps the result: 8 shared bytes
// on a size of 5 become 5, while the map keeps 8.
void AppState::note_shared(std::size_t index, std::optional<std::uint64_t> shared) {
  if (index >= targets.size()) return;
  TargetDir& t = targets[index];
  if (shared) {
    shared_known[t.path] = *shared;
  } else if (auto it = shared_known.find(t.path); it != shared_known.end()) {
    shared = it->second;
  }
  t.shared = std::min(shared.value_or(0), t.size);
}

}  // namespace druvo::app
