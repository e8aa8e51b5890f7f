// A whole scan on one pool of workers: a target the walk of the scan roots finds is measured while
// the walk goes on, instead of after it. The outcome is what discovery followed by measurement
// gives (`discover_guarded`, then `scan_sizes`): the same targets offered and kept, the same
// sizes, shared bytes, times, identities and order. The guard pass runs on the workers too, a
// candidate at a time as it is found (all guards but git's, whose check needs every candidate of
// a repository at once and runs at the end): a folder kept back or excluded is never measured. A
// target whose walk meets a `.git` entry is kept too, after the guards' own (as `scan_sizes` keeps
// it after discovery).
#pragma once

#include <vector>

#include "core/config.h"
#include "core/discover.h"
#include "core/qos.h"
#include "core/scanner.h"
#include "core/sizes.h"

namespace druvo {

// Whether a scan answers targets from the measurement cache and stores what it measured there
// (the tray application), or leaves the cache alone (the command line never reads or writes it).
enum class CacheUse { Consult, Ignore };

struct MeasuredScan {
  // Offered after the guard pass, measured, largest first; equal sizes keep their discovery order.
  std::vector<TargetDir> targets;
  VerifiedTimes verified;
  // What the guard pass kept back, as discovery reports it.
  std::vector<KeptDir> kept;
  // Mounts the walk did not enter and roots that did not answer, as discovery reports them.
  std::vector<discover_walk::NotSearched> not_searched;
  std::vector<std::filesystem::path> not_answering;
};

// Discovers and measures on workers() threads at `priority`. Folders are listed and targets
// measured by the same workers: a worker reads a waiting directory of a target already found when
// there is one, and lists a folder of the walk otherwise. The targets of fixed places are found on
// the calling thread meanwhile and measured by the same pool.
MeasuredScan discover_and_measure(const Config& config, const DiscoverPlaces& places, Priority priority,
                                  CacheUse cache_use);
MeasuredScan discover_and_measure(const Config& config, Priority priority, CacheUse cache_use);

}  // namespace druvo
