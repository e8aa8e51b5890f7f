// What removing targets really frees on a copy-on-write volume: the extent attribution of one
// list of targets, and the reclaimable bytes of any selection of them computed from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/attribution.h"
#include "core/cache.h"
#include "core/extents.h"
#include "core/scanner.h"

namespace druvo {

// Reads one target's extents; `read_target` except in tests that count reads.
using TargetReader = std::function<TargetExtents(const std::filesystem::path&)>;

// Which targets a reclaimable total is asked for: (position in the list, target).
using TargetFilter = std::function<bool(std::size_t, const TargetDir&)>;

struct Reclaim {
  std::vector<std::filesystem::path> paths;  // the targets it was computed for, in list order
  Attribution attribution;                   // positions index `paths`

  // The attribution of `targets`: the cached one for an unchanged list, else read (kept extents
  // reused) on background threads and cached. Nothing for an empty list. Blocks until done.
  static std::optional<Reclaim> measure(const std::vector<TargetDir>& targets,
                                        const TargetReader& read = read_target);

  // Whether at least one of `targets` is among `paths` (paths compared component by component).
  bool covers(const std::vector<TargetDir>& targets) const;

  // The bytes removing the targets `accept` picks would free: shared blocks count only when all
  // their sharers are picked; targets not among `paths` count at their size. Saturates.
  std::uint64_t bytes(const std::vector<TargetDir>& targets, const TargetFilter& accept) const;
};

// Identifies `targets` for the cached attribution: per target, in list order, its path, its size
// and its modification time in nanoseconds since the epoch (0 before the epoch, the largest value
// when it does not fit).
Fingerprint fingerprint(const std::vector<TargetDir>& targets);

// Every target's extents, in target order: kept extents where the target is unchanged, otherwise
// read by min(targets, workers()) background threads and kept.
std::vector<TargetExtents> read_targets(const std::vector<TargetDir>& targets,
                                        const TargetReader& read = read_target);

}  // namespace druvo
