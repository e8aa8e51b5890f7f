// The 35 commands of the application's one command target, with their selector names, and the
// integer tags controls carry to say which row, group or choice a command means.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace druvo::app {

enum class Command : std::uint8_t {
  TogglePopover,
  OpenWindow,
  HandleToggleItem,
  HandleToggleGroup,
  HandleTickOld,
  HandleRevealItem,
  HandleCleanSelected,
  HandleStopClean,
  HandleShowResult,
  CleanHoldTick,
  HandleDoneAck,
  HandleRescan,
  OpenSettings,
  SettingsInterval,
  SettingsSetMaxAge,
  SettingsDepth,
  SettingsToggleGroup,
  SettingsToggleMenuBarSize,
  SettingsToggleMenuBarColor,
  SettingsAddRoot,
  SettingsRemoveRoot,
  SettingsBack,
  SettingsToggleLoginItem,
  SettingsToggleAutoUpdate,
  SettingsCheckForUpdates,
  AutoCleanTick,
  AutoScanTick,
  ScanDone,
  SizesTick,
  ReclaimDone,
  SizesDone,
  DiscoverySweepTick,
  CleanDone,
  CleanProgress,
  Quit,
};

inline constexpr std::size_t COMMAND_COUNT = 35;

// Selector names, indexed by `Command`, in the order the handler's methods are added.
inline constexpr std::array<std::string_view, COMMAND_COUNT> COMMAND_NAMES = {
    "togglePopover:",
    "openWindow:",
    "handleToggleItem:",
    "handleToggleGroup:",
    "handleTickOld:",
    "handleRevealItem:",
    "handleCleanSelected:",
    "handleStopClean:",
    "handleShowResult:",
    "cleanHoldTick:",
    "handleDoneAck:",
    "handleRescan:",
    "openSettings:",
    "settingsInterval:",
    "settingsSetMaxAge:",
    "settingsDepth:",
    "settingsToggleGroup:",
    "settingsToggleMenuBarSize:",
    "settingsToggleMenuBarColor:",
    "settingsAddRoot:",
    "settingsRemoveRoot:",
    "settingsBack:",
    "settingsToggleLoginItem:",
    "settingsToggleAutoUpdate:",
    "settingsCheckForUpdates:",
    "autoCleanTick:",
    "autoScanTick:",
    "scanDone:",
    "sizesTick:",
    "reclaimDone:",
    "sizesDone:",
    "discoverySweepTick:",
    "cleanDone:",
    "cleanProgress:",
    "quit:",
};

inline constexpr std::string_view command_name(Command c) { return COMMAND_NAMES[static_cast<std::size_t>(c)]; }
// The command of a selector name, or nothing for a name the handler does not answer.
std::optional<Command> command_named(std::string_view selector);

// The tag plan: one command serves many rows, the control's tag says which.
namespace tags {
inline constexpr std::int64_t TARGET_ROW = 1000;      // + target index: check box or row
inline constexpr std::int64_t GROUP_BOX = 3000;       // + group: a group's check box
inline constexpr std::int64_t REVEAL = 10000;         // + target index: reveal button
// + group: a click on a group's header row. Far above any row's tag (TARGET_ROW + index), which
// shares its command: a home of 100,000 targets has row tags past 100,000.
inline constexpr std::int64_t GROUP_HEADER = 2'000'000'000;
inline constexpr std::int64_t SCAN_GROUP = 2200;      // + group: settings row scanning the group
inline constexpr std::int64_t REMOVE_ROOT = 2300;     // + root index: settings remove button
inline constexpr std::int64_t INTERVAL = 2400;        // + hours in {0, 1, 6, 12, 24}
inline constexpr std::int64_t DEPTH = 2500;           // + levels in {4, 6, 8, 10}
// The exclusions of the settings page share the scan roots' commands: "Exclude folder…" sends
// the add command with this tag, a remove button the remove command with this + its index.
inline constexpr std::int64_t ADD_EXCLUSION = 1;
inline constexpr std::int64_t REMOVE_EXCLUSION = 1'000'000;
inline constexpr std::int64_t CLEAN_BUTTON = 2000;
}  // namespace tags

}  // namespace druvo::app
