// Launch at login. The login item is nothing but a file whose presence is the whole state: on
// Linux an XDG autostart entry (~/.config/autostart/com.druvo.app.desktop), on macOS a per-user
// launch agent property list (~/Library/LaunchAgents/com.druvo.app.plist). The desktop, or
// launchd, starts the program from it at the next login; nothing is loaded or unloaded here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace druvo::autostart {

inline constexpr std::string_view LABEL = "com.druvo.app";

// The login item file of this platform; nothing without a home directory.
std::optional<std::filesystem::path> login_item_path();
// ~/Library/LaunchAgents/com.druvo.app.plist; nothing without a home directory.
std::optional<std::filesystem::path> plist_path();
// ~/.config/autostart/com.druvo.app.desktop; nothing without a home directory.
std::optional<std::filesystem::path> desktop_entry_path();

// True when the login item file exists (its metadata can be read), whatever it holds.
bool is_enabled();

// The program the login item starts, given the running executable and the PATH value: the
// program's file name alone when that name, looked up through the absolute folders of
// `search_path`, finds this very program first (an installed copy: the entry then survives
// upgrades and moves between prefixes); otherwise the running executable's path. A path the
// kernel marks " (deleted)", as after a package upgrade replaced the file, is taken without
// that mark.
std::filesystem::path login_executable(const std::filesystem::path& running, std::string_view search_path);

// Writes (on) or removes (off) the login item for the running executable. Failures come back as
// the system's message ("no home directory", "Permission denied (os error 13)", ...). Removing
// an item that is not there succeeds.
Status set_enabled(bool on);
// The same for a given executable and item file (tests, and both platforms' formats).
Status set_enabled_at(bool on, const std::filesystem::path& item, const std::filesystem::path& executable);

// The launch agent property list that starts `executable` at login.
std::string plist_text(const std::filesystem::path& executable);
// "&", "<" and ">" escaped for the property list, in that order; nothing else.
std::string escape_plist(std::string_view text);

// The autostart desktop entry that starts `executable` at login.
std::string desktop_entry_text(const std::filesystem::path& executable);
// `executable` as one quoted argument of an Exec= value: quoted, with the characters the
// Desktop Entry format reserves escaped, "%" doubled, then escaped as a string value, so that a
// path with spaces, quotes, "$", "%" or backslashes starts exactly that program.
std::string quote_exec_argument(std::string_view path);
// The Exec= value that starts `executable`: the quoted path alone; for a path holding "%",
// /bin/sh -c 'exec "$0"' with the path as its argument, because GLib's launchers look for the
// program before they undo "%%" and would not find it. The shell never reads the path as code.
std::string exec_value(std::string_view executable);

}  // namespace druvo::autostart
