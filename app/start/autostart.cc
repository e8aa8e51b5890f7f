/*
 * Turns launch at login on and off by writing or removing one file under the home directory, as a
 * property list or a desktop entry. Switching on reads the running binary from /proc/self/exe,
 * lets a PATH lookup choose between its bare name and its full path, renders the text and puts it
 * in the item file. The text format follows the item's extension, not the platform, so both can be
 * produced on either. Nothing here remembers the setting: the query looks at the disk anew on each
 * call.
 */
#include "app/start/autostart.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/atomic_write.h"
#include "core/home.h"
#include "core/os_error.h"
#include "core/text.h"

namespace druvo::autostart {
namespace fs = std::filesystem;

namespace {

// The two standard categories carry errno values, which os_error_text can turn into text. Another
// category numbers its errors its own way, so its own message is used.
std::string error_text(const std::error_code& ec) {
  return ec.category() == std::system_category() || ec.category() == std::generic_category()
             ? os_error_text(ec.value())
             : ec.message();
}

bool is_plist(const fs::path& item) { return item.extension() == ".plist"; }

// Follows symlinks, so a link is judged by its target. One execute bit is enough, whoever it is
// for; a folder or a missing file gives false.
bool is_executable_file(const fs::path& p) {
  std::error_code ec;
  fs::file_status st = fs::status(p, ec);
  return !ec && fs::is_regular_file(st) &&
         (st.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
             fs::perms::none;
}

// Compares the files themselves, not the spelling of the paths, so a symlink matches its target.
// An error counts as different.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

}  // namespace

std::optional<fs::path> plist_path() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / "Library" / "LaunchAgents" / (std::string(LABEL) + ".plist");
}

std::optional<fs::path> desktop_entry_path() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".config" / "autostart" / (std::string(LABEL) + ".desktop");
}

std::optional<fs::path> login_item_path() {
#if defined(__APPLE__)
  return plist_path();
#else
  return desktop_entry_path();
#endif
}

bool is_enabled() {
  auto path = login_item_path();
  if (!path) return false;
  std::error_code ec;
  // Follows links, so an item that is a dangling symlink reads as disabled.
  fs::file_status st = fs::status(*path, ec);
  return !ec && fs::exists(st);
}

std::string escape_plist(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input keeps the inserted "&" from being escaped again: "a<b" becomes
  // "a&lt;b", not "a&amp;lt;b".
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string plist_text(const fs::path& executable) {
  std::string exe = escape_plist(display(executable));
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "<dict>\n"
         "    <key>Label</key>\n"
         "    <string>" + std::string(LABEL) + "</string>\n"
         "    <key>ProgramArguments</key>\n"
         "    <array>\n"
         "        <string>" + exe + "</string>\n"
         "    </array>\n"
         "    <key>RunAtLoad</key>\n"
         "    <true/>\n"
         "    <key>KeepAlive</key>\n"
         "    <false/>\n"
         "</dict>\n"
         "</plist>\n";
}

std::string quote_exec_argument(std::string_view path) {
  // Step 1, the argument quoting of Exec: inside double quotes, `"`, backtick, `$` and `\` take
  // a backslash; `%` is doubled because field codes are expanded after unquoting.
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // Step 2, the escapes of every string value, undone by readers before the unquoting.
  std::string value;
  // Backslashes added in step 1 are doubled here as well: a `$` became `\$` and leaves as `\\$`,
  // and a backslash in the path ends up as four. A raw newline would end the Exec line early,
  // hence its escape.
  for (char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

std::string exec_value(std::string_view executable) {
  if (executable.find('%') == std::string_view::npos) return quote_exec_argument(executable);
  // sh takes the first argument after the command string as $0, so the path arrives as data. exec
  // then replaces the shell, and no extra process stays behind.
  return quote_exec_argument("/bin/sh") + " " + quote_exec_argument("-c") + " " +
         quote_exec_argument("exec \"$0\"") + " " + quote_exec_argument(executable);
}

std::string desktop_entry_text(const fs::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Druvo\n"
         "Comment=Finds and removes regenerable build artifacts\n"
         "Exec=" + exec_value(display(executable)) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

fs::path login_executable(const fs::path& running, std::string_view search_path) {
  constexpr std::string_view DELETED = " (deleted)";
  fs::path program = running;
  std::error_code ec;
  // The mark is cut when no file of the full name exists: "/usr/bin/druvo_menu (deleted)" becomes
  // "/usr/bin/druvo_menu". A program really named that way keeps its name.
  if (running.native().ends_with(DELETED) && !fs::exists(running, ec))
    program = running.native().substr(0, running.native().size() - DELETED.size());
  fs::path name = program.filename();
  if (name.empty()) return program;
  // The first executable of that name is the one a launcher would start; relative folders of
  // PATH mean nothing at login and are skipped, as an empty PATH entry would be.
  while (!search_path.empty()) {
    std::size_t colon = search_path.find(':');
    fs::path dir(search_path.substr(0, colon));
    // Step past this entry before the checks below, or their `continue` would meet the same entry
    // forever.
    search_path = colon == std::string_view::npos ? std::string_view() : search_path.substr(colon + 1);
    if (!dir.is_absolute()) continue;
    fs::path candidate = dir / name;
    if (!is_executable_file(candidate)) continue;
    // The search ends at this first hit even when it is another program, because the bare name
    // would start that one; the full path is then needed.
    return same_file(candidate, program) ? name : program;
  }
  return program;
}

Status set_enabled_at(bool on, const fs::path& item, const fs::path& executable) {
  std::error_code ec;
  if (!on) {
    // A missing file is already the wanted state, whichever way the system reports it.
    fs::remove(item, ec);
    if (!ec || ec == std::errc::no_such_file_or_directory) return {};
    return fail(error_text(ec));
  }
  // Folders that already exist are no error here; a fresh home may lack them.
  fs::create_directories(item.parent_path(), ec);
  if (ec) return fail(error_text(ec));
  std::string text = is_plist(item) ? plist_text(executable) : desktop_entry_text(executable);
  return replace_file(item, text);
}

Status set_enabled(bool on) {
  auto item = login_item_path();
  if (!item) return fail("no home directory");
  // Stays empty when switching off, since removal does not look at it.
  fs::path executable;
  if (on) {
    std::error_code ec;
    executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(error_text(ec));
    const char* path = std::getenv("PATH");
    executable = login_executable(executable, path ? path : "");
  }
  return set_enabled_at(on, *item, executable);
}

}  // namespace druvo::autostart
