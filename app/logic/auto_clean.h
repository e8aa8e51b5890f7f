// Cleaning old build artifacts on a schedule while nobody is looking: a fresh scan on a
// background thread, each old target checked again right before it is removed, a receipt line
// for the scan view and a fresh target list for the next time the popover or window opens.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/logic/selection.h"
#include "core/config.h"
#include "core/scanner.h"
#include "core/sizes.h"

namespace druvo::app::auto_clean {

// What the last automatic clean gave back.
struct Receipt {
  std::vector<std::pair<ArtifactGroup, std::uint64_t>> groups;  // targets that gave back bytes, per group
  std::vector<std::string> names;                               // their display names, in removal order
  std::uint64_t bytes = 0;  // rise of the volume's free space, else the bytes the targets gave back
  friend bool operator==(const Receipt&, const Receipt&) = default;
};

// Points where a test steps into a run: the clock of the age checks, and a call right before a
// candidate is measured again for its removal.
struct Hooks {
  Clock now = Timestamp::now;
  std::function<void(const TargetDir&)> before_job;
};

// "autoCleanTick:": starts an automatic clean on its own thread when nothing forbids it (a
// clean or scan running, the popover or window open, the clean page shown, keep-days 0).
void start();

// The clean itself, on the calling thread: discover, measure, remove the candidates that are
// still old right before their turn and that the guards, asked again then with `config`, let go
// ("Could not clean {name}: {reason}" on standard output for one they keep), leave the receipt
// and the snapshot. `stop` is read between phases and before each job.
void run(const Config& config, const std::atomic<bool>& stop, const Hooks& hooks = {});

// `run` behind the guard of the automatic-clean thread: an unexpected failure inside it is
// reported as "druvo: automatic clean stopped unexpectedly" on standard error and survived;
// either way RUNNING and CLEANING are cleared afterwards.
void guarded_run(const Config& config, const std::atomic<bool>& stop, const Hooks& hooks = {});

// The indices, in list order, of the targets old enough to consider: never a toolchain or a
// simulator device, only enabled groups, only targets the measurement could date.
std::vector<std::size_t> candidate_indices(const std::vector<TargetDir>& targets, const VerifiedTimes& verified,
                                           const Config& config, Timestamp now);

// "Auto-cleaned 3 targets (a, b, c) · Rust/Node · 1.2G", or nothing without a receipt.
std::optional<std::string> receipt_line();
std::string format_receipt(const Receipt& receipt);
void clear_receipt();
std::optional<Receipt> receipt();

// Puts a waiting snapshot into the state (popover shown, window opened).
void apply_pending_snapshot();
// Throws a waiting snapshot away (a scan started).
void discard_pending_snapshot();
bool snapshot_pending();

}  // namespace druvo::app::auto_clean
