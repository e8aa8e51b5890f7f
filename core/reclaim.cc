/*
 * Works out how many bytes deleting a set of targets would free, with two caches in front of the
 * costly reading. Measuring looks for a stored attribution of the whole set first; otherwise it
 * gets extents per target, from the cache or the reader, and combines them. Position links
 * everything: entry i of the paths, the ordered extents and the selection mean the same target.
 */
#include "core/reclaim.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "core/extent_cache.h"
#include "core/qos.h"
#include "core/saturating.h"

namespace druvo {

namespace {

// Nanoseconds since the epoch, stopping at the maximum instead of wrapping: 2 s and 5 ns give
// 2000000005. Times before the epoch all become 0.
std::uint64_t fingerprint_nanos(Timestamp t) {
  if (t.secs < 0) return 0;
  return sat_add(sat_mul(static_cast<std::uint64_t>(t.secs), 1'000'000'000), t.nanos);
}

}  // namespace

Fingerprint fingerprint(const std::vector<TargetDir>& targets) {
  Fingerprint fp;
  fp.reserve(targets.size());
  for (const TargetDir& t : targets) fp.emplace_back(t.path, t.size, fingerprint_nanos(t.modified));
  return fp;
}

// Returns one entry per target in input order. The reader is called from several threads at once,
// so it must allow that.
std::vector<TargetExtents> read_targets(const std::vector<TargetDir>& targets, const TargetReader& read) {
  std::mutex next_mutex;
  std::size_t next = 0;
  std::mutex results_mutex;
  std::vector<std::pair<std::size_t, TargetExtents>> results;
  results.reserve(targets.size());

  auto work = [&] {
    apply_priority(Priority::Background);
    for (;;) {
      std::size_t pos;
      {
        std::lock_guard lock(next_mutex);
        if (next >= targets.size()) return;
        // Each position is claimed once under the lock, while the slow reading runs outside it.
        pos = next++;
      }
      const TargetDir& t = targets[pos];
      std::optional<TargetExtents> extents = extent_cache::extents_of(t.path, t.size, t.modified);
      if (!extents) {
        extents = read(t.path);
        extent_cache::put_extents(t.path, t.size, t.modified, *extents);
      }
      std::lock_guard lock(results_mutex);
      results.emplace_back(pos, std::move(*extents));
    }
  };
  {
    // The jthreads join when this block ends, so the results below can be used without the lock.
    std::vector<std::jthread> readers;
    const std::size_t count = std::min(targets.size(), workers());
    for (std::size_t i = 0; i < count; ++i) readers.emplace_back(work);
  }

  // Results arrive in order of completion; sorting by position restores the target order that
  // combining relies on.
  std::sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TargetExtents> ordered;
  ordered.reserve(results.size());
  for (auto& r : results) ordered.push_back(std::move(r.second));
  return ordered;
}

std::optional<Reclaim> Reclaim::measure(const std::vector<TargetDir>& targets, const TargetReader& read) {
  if (targets.empty()) return std::nullopt;
  Reclaim reclaim;
  reclaim.paths.reserve(targets.size());
  for (const TargetDir& t : targets) reclaim.paths.push_back(t.path);
  const Fingerprint fp = fingerprint(targets);
  if (auto cached = cache::attribution_for(fp)) {
    reclaim.attribution = std::move(*cached);
    return reclaim;
  }
  reclaim.attribution = combine(read_targets(targets, read));
  cache::put_attribution(fp, reclaim.attribution);
  return reclaim;
}

bool Reclaim::covers(const std::vector<TargetDir>& targets) const {
  for (const TargetDir& t : targets)
    if (std::find(paths.begin(), paths.end(), t.path) != paths.end()) return true;
  return false;
}

// Selected targets that were measured go through the attribution together; unmeasured ones add
// their full size. With paths A and B, accepting B and an unknown C of 5 bytes selects {false,
// true} and adds 5.
std::uint64_t Reclaim::bytes(const std::vector<TargetDir>& targets, const TargetFilter& accept) const {
  std::vector<bool> selection(paths.size(), false);
  std::uint64_t extra = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const TargetDir& t = targets[i];
    // The filter gets the position in this call's list, which may differ from the position in
    // paths.
    if (!accept(i, t)) continue;
    auto it = std::find(paths.begin(), paths.end(), t.path);
    if (it != paths.end())
      selection[static_cast<std::size_t>(it - paths.begin())] = true;
    else
      extra = sat_add(extra, t.size);
  }
  return sat_add(extra, attribution.union_of(selection));
}

}  // namespace druvo
