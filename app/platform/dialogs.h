// Modal dialogs: choosing a folder, the informational alert and a question to confirm. Both bring the application
// forward first, as a tray application has no window of its own in front.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace druvo::platform {

// Lets the user choose one existing folder in the desktop's own folder dialog where it has one
// (Qt's otherwise): `title` above it, `accept` on its confirming button, starting in `start` (or
// the home folder). Nothing when the user cancels or chooses no folder.
std::optional<std::filesystem::path> choose_folder(const std::string& title, const std::string& accept,
                                                   const std::filesystem::path& start = {});

// Shows an informational alert with a message and an informative text, and waits for it to be
// dismissed.
void alert(const std::string& message, const std::string& informative);

// Asks a question with a confirming button titled `accept` and Cancel (the default, so that
// Return does not confirm by accident); true when the user confirmed.
bool confirm(const std::string& message, const std::string& informative, const std::string& accept);

// Replaces the dialogs (tests): with a hook installed, the dialog is not shown and the hook
// answers instead. Passing empty functions restores the real dialogs.
struct DialogHooks {
  std::function<std::optional<std::filesystem::path>(const std::string& title)> choose_folder;
  std::function<void(const std::string& message, const std::string& informative)> alert;
  std::function<bool(const std::string& message, const std::string& informative)> confirm;
};
void set_dialog_hooks(DialogHooks hooks);

}  // namespace druvo::platform
