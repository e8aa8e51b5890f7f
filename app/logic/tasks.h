// The background pipeline of the application and its main-thread ends: a scan (discovery, then
// sizing that streams each size as it settles), the reclaimable-space analysis started by the
// first tick, the discovery sweep, and the clean of the selection with its hold and result.
// Every operation here runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/timestamp.h"

namespace druvo::app::tasks {

// Interval of the discovery sweep animation: 36 frames a second.
inline constexpr double SWEEP_INTERVAL = 1.0 / 36.0;

// Starts a scan unless one is running or a clean is (or the benchmark replaces scans).
void start_scan();
// "scanDone:": applies the discovered list and starts sizing it.
void on_scan_done();
// "sizesTick:": applies every size update that has arrived.
void on_sizes_tick();
// "sizesDone:": ends the scan: the last updates, then targets measured empty dropped and the
// rest ordered largest first, or, while the pointer rests on the page, left in their order
// until it moves.
void on_sizes_done();
// The pointer entered or left a row: an ordering owed since the scan ended is made now.
void pointer_moved();
// Every selection command reports whether the selection was empty before and is empty now; the
// first tick of a scan starts the reclaimable-space analysis, once.
void reclaim_for_selection_intent(bool was_empty, bool is_empty);
// "reclaimDone:": stores the analysis.
void on_reclaim_done();
// Starts or stops the sweep timer as the sweep can or cannot be seen now.
void discovery_sweep_started();
// "discoverySweepTick:".
void on_discovery_sweep_tick();

// Starts the reclaim analysis of the current targets on a background thread, once per scan.
void start_reclaim();

// The sizing callback, called on measurement threads: queues the update and at most one
// pending "sizesTick:" hand-back.
// A target holding a git repository is never offered: it leaves the selection and cannot be
// ticked again.
void report_size(std::size_t index, std::uint64_t size, std::optional<Timestamp> modified,
                 std::optional<std::uint64_t> shared = std::nullopt, bool holds_repository = false);

// "handleCleanSelected:": starts a clean of the selection.
void spawn_clean_selected();
// "cleanProgress:": shows the newest progress.
void on_progress();
// "cleanDone:": ends the run and shows the result after the hold.
void on_clean_done();
// "cleanHoldTick:": ends the hold and shows the result.
void show_result();
// "handleShowResult:": shows the result at once if one is waiting.
void show_result_now();

}  // namespace druvo::app::tasks
