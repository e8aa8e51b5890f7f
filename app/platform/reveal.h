// Showing a file or folder selected in the desktop's file manager.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace druvo::platform {

enum class RevealedBy {
  FileManager,   // the file manager's ShowItems call over D-Bus
  ParentFolder,  // no file manager answered: the enclosing folder was opened
  Nothing,       // the enclosing folder is not a folder, or opening it failed
};

// Asks the file manager (org.freedesktop.FileManager1.ShowItems on the session bus) to show
// `path` selected; when no file manager answers, opens the folder that holds `path`. Only a
// folder is ever opened, so the path can never make a program start.
RevealedBy reveal(const std::filesystem::path& path);

// The file URI ShowItems gets for `path`, percent-encoded (spaces, "%", "#" and non-ASCII bytes
// survive).
std::string file_uri(const std::filesystem::path& path);

// Replaces the two desktop calls (tests): `show_items` stands for the file manager's ShowItems
// (true when it answered), `open_folder` for opening a folder URI. Empty functions restore the
// real calls.
struct RevealHooks {
  std::function<bool(const std::string& uri)> show_items;
  std::function<bool(const std::string& folder_uri)> open_folder;
};
void set_reveal_hooks(RevealHooks hooks);

}  // namespace druvo::platform
