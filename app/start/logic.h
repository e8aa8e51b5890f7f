// The application logic as start-up wires it in: the command handler on the real views, the
// initial state, and the first scan with the periodic timers.
#pragma once

#include "app/start/startup.h"

namespace druvo::app {

// Seconds between two rescans of the configured roots.
inline constexpr double RESCAN_INTERVAL = 600;

startup::Logic logic();

// Starts the first scan, the rescan timer and, when an interval is chosen, the auto-clean timer.
void start_scans();

}  // namespace druvo::app
