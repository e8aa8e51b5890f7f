// The application object of the tray program: one per process, made first thing in `main`.
#pragma once

#include <memory>

class QApplication;

namespace druvo::platform {

// Makes the QApplication: it stays running when its last window closes (it lives in the tray),
// has no dock or task-bar presence of its own, and uses one style everywhere so that views look
// the same on every desktop (overlay scroll bars that show only while needed).
std::unique_ptr<QApplication> make_application(int& argc, char** argv);

// Whether the system has simulator devices to clean (only macOS does). Elsewhere their group
// is left off the settings and the usage map's key; the configuration key stays valid.
#if defined(__APPLE__)
inline constexpr bool HAS_SIMULATORS = true;
#else
inline constexpr bool HAS_SIMULATORS = false;
#endif

// Runs the event loop until `quit`; returns the exit code.
int run_event_loop();
// Ends the event loop (the "Quit" command).
void quit();

}  // namespace druvo::platform
