// Start-up of the tray application, on the main thread, in this order: the application object;
// the appearance from DRUVO_APPEARANCE; the tray item; the measurement cache and the
// configuration; the command handler; the updater; the application state; the popover wired to
// the tray item; the first scan and the periodic timers; then the event loop until "quit:".
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/platform/commands.h"
#include "app/platform/tray.h"
#include "app/start/updater.h"
#include "core/config.h"

namespace druvo::startup {

// The application logic start-up wires in. A piece left empty is skipped, and without a
// handler a basic one answers the tray item's commands ("togglePopover:", "openWindow:",
// "quit:").
struct Logic {
  // Makes the one command handler.
  std::function<std::unique_ptr<platform::CommandHandler>()> make_handler;
  // Builds and installs the initial application state. The tray item lives until the process
  // ends; the state may keep the pointer.
  std::function<void(Config, platform::StatusItem*, std::optional<Updater>)> install_state;
  // Starts the first scan and the periodic timers.
  std::function<void()> start;
};

// What DRUVO_APPEARANCE does at start-up: nothing when unset (the system decides); dark for
// "dark" in any letter case; light for any other text.
std::optional<bool> forced_dark();

// Runs the application; returns the exit code once "quit:" ended the event loop.
int run(int argc, char** argv, Logic logic);

// The handler used until the application logic brings its own.
std::unique_ptr<platform::CommandHandler> basic_handler();

}  // namespace druvo::startup
