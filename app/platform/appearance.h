// The application's appearance (light or dark) and the desktop's Reduce Motion setting.
#pragma once

#include <optional>

namespace druvo::platform {

// Forces the whole application light or dark: its palette, and so its menus, dialogs and
// controls, follow. Views ask `appearance_is_dark` when they choose their colours.
void force_appearance(bool dark);
// The forced appearance, or nothing while the application follows the system.
std::optional<bool> forced_appearance();
// The appearance in force: the forced one, else the system's (a dark window colour).
bool appearance_is_dark();

// The system's own appearance, whatever the application forces (the tray belongs to the
// desktop and follows it).
bool system_appearance_is_dark();

// The desktop's colour-scheme preference from the settings portal (org.freedesktop.appearance
// color-scheme: 0 none, 1 prefers dark, 2 prefers light), read once; nothing without a portal.
std::optional<int> desktop_colour_scheme();

// True when the desktop asks for reduced motion: animations then show their end state at once.
// Read once from the desktop settings portal (GNOME's enable-animations, KDE's animation speed
// 0); off when the desktop does not say.
bool reduce_motion();
// Overrides the setting (tests); nothing returns to the desktop's.
void set_reduce_motion_override(std::optional<bool> on);

}  // namespace druvo::platform
