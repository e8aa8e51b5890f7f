// Process-wide flags shared by the main thread and the background tasks. A flag that claims work
// is taken with one atomic exchange, so two claimants never both succeed.
#pragma once

#include <atomic>

namespace druvo::app {

inline std::atomic<bool> SCANNING{false};         // a scan (discovery and sizing) is under way
inline std::atomic<bool> DISCOVERING{false};      // its discovery phase is under way
inline std::atomic<bool> SIZE_HOP{false};         // a size-tick hand-back is pending
inline std::atomic<bool> RECLAIM_STARTED{false};  // the reclaim analysis started for these targets
inline std::atomic<bool> RECLAIM_LANDED{false};   // and its result was applied
inline std::atomic<bool> CLEANING{false};         // a clean, of the selection or automatic, runs
inline std::atomic<bool> STOP_AFTER{false};       // the running clean stops after what it holds
inline std::atomic<bool> PROGRESS_HOP{false};     // a progress hand-back is pending
inline std::atomic<bool> RUNNING{false};          // an automatic clean runs

// Claims a flag: true when it was clear and is now set by this caller.
inline bool claim(std::atomic<bool>& flag) { return !flag.exchange(true); }

}  // namespace druvo::app
