// The clean of the selection on its background thread: the job copied out of the state, the run
// record the removal workers share, and the run itself with its live progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/logic/state.h"
#include "core/cleaner.h"
#include "core/config.h"
#include "core/scanner.h"

namespace druvo::app::tasks_clean {

struct Job {
  std::size_t index = 0;  // in `targets` when the clean started
  TargetDir target;
  std::string name;
  // Whether its sizing had settled when the clean started: a target ticked while the scan still
  // measured was never walked, so nothing has looked inside it for a git repository yet.
  bool measured = true;
};

struct CleanJob {
  std::vector<Job> jobs;  // one per selected index inside the list, in the selection's order
  // The configuration as the clean starts: the guards look at each target again with it right
  // before removing it (an exclusion saved since the scan counts).
  Config config;
  std::optional<std::filesystem::path> reference_path;
  std::uint64_t left_count = 0;  // targets not selected
  std::uint64_t left_bytes = 0;  // their sizes, saturating
};

// A removal's message with the target's own path taken out of the paths it names ("… at
// /p/target/x/f" becomes "… at x/f"), for a line that already names the target.
std::string reason_within(const std::string& message, const std::filesystem::path& target);

// Copies what a clean of the selection needs out of the state; stale indices are left out.
CleanJob gather_job(const AppState& state);

// The progress before anything starts: every item `Waiting`.
CleanProgress initial_progress(const std::vector<Job>& jobs);

// The record the removal workers share, behind the caller's mutex.
struct Run {
  CleanProgress progress;
  std::vector<GroupSummary> groups;  // in order of first appearance
  std::vector<bool> started;

  explicit Run(CleanProgress initial);
  void begin(std::size_t i, const std::string& name);
  // Records job i's outcome and writes its line to standard output.
  void settle(std::size_t i, const TargetDir& target, const std::string& name, const Removal& removal);
  // Marks every job never started `LeftInPlace`.
  void leave_unstarted();
  std::uint64_t failed() const;
};

using VolumeReading = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

// Removes targets with live callbacks; `remove_targets` of the core unless a test wraps it.
using Remover = std::function<void(
    const std::vector<TargetDir>&, const SecondLook&, const std::function<void(std::size_t)>&,
    const std::function<void(std::size_t, Removal)>&, const std::function<bool()>&)>;

// The look before each removal for a clean under `config`, at the places the application's scans
// use (the home folder and user of `DiscoverPlaces::standard`).
SecondLook second_look_for(const Config& config);

// Runs a clean on the calling thread: walks the jobs not yet measured first (one holding a git
// repository is refused, as the scan would have kept it), then removes the jobs, each one looked
// at again by `look` right before it goes, publishing progress as targets start and settle, stops taking jobs once
// STOP_AFTER is set, and returns the summary.
DoneSummary run_clean(const std::vector<Job>& jobs,
                      const std::optional<std::filesystem::path>& reference_path, VolumeReading before,
                      CleanProgress initial, std::uint64_t left_count, std::uint64_t left_bytes,
                      const SecondLook& look, const Remover& remover = remove_targets);

// Hand-off slots between the clean thread and the main thread.
void publish_progress(CleanProgress progress);  // PROGRESS, and at most one pending hand-back
std::optional<CleanProgress> progress_copy();

}  // namespace druvo::app::tasks_clean
