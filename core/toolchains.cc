#include "core/toolchains.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/home.h"
#include "core/probe.h"
#include "core/process.h"
#include "core/read_file.h"
#include "core/text.h"
#include "core/toml_guard.h"
#include "core/trim.h"

namespace druvo::toolchains {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t PIN_DEPTH = 3;

std::optional<fs::path> env_path(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return fs::path(v);
}

std::optional<std::string> pin_from(const fs::path& file) {
  Result<std::string> text = read_whole_file(file);
  if (!text) return std::nullopt;
  return pin_in_text(*text);
}

// Walks `dir` and the folders below it (not following links) down to `limit`, adding each
// folder's pin.
void search(const fs::path& dir, std::size_t depth, std::size_t limit, std::set<std::string>& pins, std::size_t root,
            const PassOver& pass_over) {
  if (std::optional<std::string> pin = project_pin(dir)) pins.insert(std::move(*pin));
  if (depth >= limit) return;
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth > 0 ? O_NOFOLLOW : 0);
  int fd = ::open(dir.c_str(), flags);
  if (fd < 0) return;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  std::vector<fs::path> folders;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    bool is_dir = e->d_type == DT_DIR;
    if (!is_dir && e->d_type != DT_UNKNOWN) continue;
    // Decided by the path alone, before the entry's status is read: a mount point may never answer.
    if (pass_over && pass_over(root, dir / e->d_name)) continue;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      is_dir = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    PinEntry entry{dir / e->d_name, depth + 1, is_dir, false};
    if (is_dir && !skip_for_pins(entry)) folders.push_back(std::move(entry.path));
  }
  ::closedir(d);
  for (const fs::path& f : folders) search(f, depth + 1, limit, pins, root, pass_over);
}

// The last component of a path as its raw bytes ("b" for "/a/b/"), or nothing for "/", "" or "..".
std::optional<std::string> last_name(const fs::path& p) {
  std::string name;
  for (const fs::path& c : p) {
    if (c.empty() || c == ".") continue;
    name = c.native();
  }
  if (name.empty() || name == "/" || name == "..") return std::nullopt;
  return name;
}

const char* arch_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__)
  return "powerpc64";
#elif defined(__s390x__)
  return "s390x";
#elif defined(__loongarch64)
  return "loongarch64";
#else
  return "unknown";
#endif
}

// The first line of a child's standard error that is not empty after trimming, trimmed.
std::optional<std::string> first_line(const std::string& bytes) {
  std::string err = utf8_lossy(bytes);
  std::string_view rest(err);
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = trim_space(rest.substr(0, end));
    if (!line.empty()) return std::string(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return std::nullopt;
}

// The names `rustup toolchain list` marks as the default ("stable-… (default)", "(active, default)").
std::vector<std::string> default_names(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim_space(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::size_t open = line.find('(');
    if (open == std::string_view::npos || line.find("default", open) == std::string_view::npos) continue;
    std::string_view name = trim_space(line.substr(0, open));
    if (!name.empty() && name.find_first_of(" \t") == std::string_view::npos) out.emplace_back(name);
  }
  return out;
}

}  // namespace

std::optional<fs::path> cargo_home() {
  // An empty variable counts as unset, as cargo itself treats it: taken literally it would make
  // "registry" in whatever folder druvo runs from look like Cargo's cache.
  if (std::optional<fs::path> env = env_path("CARGO_HOME")) return env;
  if (std::optional<fs::path> home = home_dir()) return *home / ".cargo";
  return std::nullopt;
}

fs::path rustup_home() {
  if (std::optional<fs::path> env = env_path("RUSTUP_HOME")) return *env;
  if (std::optional<fs::path> home = home_dir()) return *home / ".rustup";
  return {};
}

bool skip_for_pins(const PinEntry& entry) {
  if (entry.depth == 0 || !entry.is_dir) return false;
  if (entry.through_link) return true;
  std::string name = utf8_lossy(entry.path.filename().native());
  return name.starts_with('.') || name == "dist" || name == "build" || name == "target" ||
         name == "node_modules";
}

std::optional<std::string> pin_in_text(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  if (std::optional<toml::table> doc = parse_toml(text)) {
    if (std::optional<std::string> channel = (*doc)["toolchain"]["channel"].value<std::string>())
      return channel;
    return std::nullopt;
  }
  std::string_view rest(text);
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = trim_space(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    if (line.starts_with('#')) return std::nullopt;
    return std::string(line);
  }
  return std::nullopt;
}

std::optional<std::string> project_pin(const fs::path& dir) {
  if (std::optional<std::string> pin = pin_from(dir / "rust-toolchain.toml")) return pin;
  return pin_from(dir / "rust-toolchain");
}

std::set<std::string> project_pins(const std::vector<fs::path>& roots, std::size_t max_depth, const PassOver& pass_over) {
  std::set<std::string> pins;
  std::size_t limit = std::min(max_depth, PIN_DEPTH);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (!probe::exists(roots[i])) continue;
    search(roots[i], 0, limit, pins, i, pass_over);
  }
  return pins;
}

bool is_pinned(const fs::path& toolchain_dir, const std::set<std::string>& pins) {
  std::optional<std::string> name = last_name(toolchain_dir);
  if (!name || !is_valid_utf8(*name)) return true;
  // rustup completes a name without a host ("stable") with its own host, so a folder "stable"
  // names the default "stable-{host}" as far as rustup is concerned: both spellings of the folder
  // are compared with both spellings of every pin.
  const std::string host = host_suffix();
  std::vector<std::string> names = {*name};
  if (!name->ends_with(host)) names.push_back(*name + host);
  for (const std::string& pin : pins) {
    for (const std::string& p : {pin, pin.ends_with(host) ? pin : pin + host}) {
      for (const std::string& n : names) {
        if (n == p) return true;
        if (n.starts_with(p) && n.size() > p.size() && (n[p.size()] == '-' || n[p.size()] == '.')) return true;
      }
    }
  }
  return false;
}

std::vector<std::string> parse_toolchain_list(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim_space(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::size_t space = line.find_first_of(" \t");
    std::string_view name = line.substr(0, space);
    // "no installed toolchains" and other prose have spaces inside; a name is followed only by
    // a marker in parentheses ("(default)", "(active, default)").
    if (name.empty() || (space != std::string_view::npos && !trim_space(line.substr(space)).starts_with('(')))
      continue;
    names.emplace_back(name);
  }
  return names;
}

std::optional<std::set<std::string>> settings_pins(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  std::optional<toml::table> settings = parse_toml(text);
  if (!settings) return std::nullopt;
  std::optional<std::string> default_toolchain = (*settings)["default_toolchain"].value<std::string>();
  if (!default_toolchain) return std::nullopt;
  std::set<std::string> pins = {*default_toolchain};
  if (const toml::table* overrides = (*settings)["overrides"].as_table()) {
    for (const auto& [dir, value] : *overrides)
      if (std::optional<std::string> name = value.value<std::string>()) pins.insert(*name);
  }
  return pins;
}

std::vector<fs::path> removable_in(const fs::path& rustup_home, const std::vector<fs::path>& scan_dirs,
                                   std::size_t max_depth, const PassOver& pass_over) {
  // Without a home there is no rustup home; a relative "settings.toml" would be whatever lies in
  // the folder the program was started from.
  if (rustup_home.empty()) return {};
  Result<std::string> text = read_whole_file(rustup_home / "settings.toml");
  if (!text) return {};
  std::optional<std::set<std::string>> settings = settings_pins(*text);
  if (!settings) return {};
  std::set<std::string> pins = std::move(*settings);
  pins.merge(project_pins(scan_dirs, max_depth, pass_over));

  std::vector<fs::path> out;
  for (fs::path& t : probe::subfolders(rustup_home / "toolchains")) {
    // No toolchain name begins with "-"; such a folder is no toolchain, only a would-be option.
    if (t.filename().native().starts_with('-')) continue;
    if (!is_pinned(t, pins)) out.push_back(std::move(t));
  }
  return out;
}

std::vector<fs::path> removable(const std::vector<fs::path>& scan_dirs, std::size_t max_depth) {
  return removable_in(rustup_home(), scan_dirs, max_depth);
}

std::string host_suffix() {
#if defined(__APPLE__)
  return std::string("-") + arch_name() + "-apple-darwin";
#elif defined(__GLIBC__)
  return std::string("-") + arch_name() + "-unknown-linux-gnu";
#else
  return std::string("-") + arch_name() + "-unknown-linux-musl";
#endif
}

std::string label(const fs::path& toolchain_dir) {
  std::optional<std::string> name = last_name(toolchain_dir);
  if (!name || !is_valid_utf8(*name)) return "toolchain";
  std::string_view n(*name);
  if (std::string host = host_suffix(); n.ends_with(host))
    return std::string(n.substr(0, n.size() - host.size()));
  // Other hosts' toolchains keep their architecture so they stay apart from the native ones.
  for (std::string_view os : {std::string_view("-apple-darwin"), std::string_view("-unknown-linux-gnu")})
    if (n.size() >= os.size() && n.ends_with(os)) return std::string(n.substr(0, n.size() - os.size()));
  return *name;
}

std::vector<fs::path> rustup_candidates(const std::optional<fs::path>& cargo_home) {
  std::vector<fs::path> out;
  if (cargo_home) out.push_back(*cargo_home / "bin/rustup");
  for (const char* p : {"/opt/homebrew/bin/rustup", "/usr/local/bin/rustup", "/usr/bin/rustup"})
    out.emplace_back(p);
  return out;
}

Status uninstall(const fs::path& toolchain_dir) {
  return uninstall(toolchain_dir, rustup_candidates(cargo_home()), rustup_home());
}

Status uninstall(const fs::path& toolchain_dir, const std::vector<fs::path>& candidates,
                 const fs::path& rustup_home) {
  std::optional<std::string> name = last_name(toolchain_dir);
  if (!name || !is_valid_utf8(*name)) return fail("toolchain directory has no name");
  const fs::path* program = nullptr;
  for (const fs::path& c : candidates) {
    if (probe::is_file(c)) {
      program = &c;
      break;
    }
  }
  if (!program) return fail("rustup is not installed, so this toolchain cannot be removed safely");

  const std::vector<std::pair<std::string, std::string>> env = {{"RUSTUP_HOME", rustup_home.string()}};

  // A folder name is outside input: rustup gets only a name it lists itself, exactly as listed,
  // and never the toolchain it calls the default, whatever the folder is called.
  Result<process::Output> listed = process::run(*program, {"toolchain", "list"}, env);
  if (!listed) return fail("could not run " + display(*program) + ": " + listed.error());
  if (!listed->success()) {
    if (std::optional<std::string> line = first_line(listed->err)) return fail(*line);
    return fail("rustup toolchain list failed");
  }
  std::string list_text = utf8_lossy(listed->out);
  std::vector<std::string> names = parse_toolchain_list(list_text);
  if (std::find(names.begin(), names.end(), *name) == names.end())
    return fail("rustup does not list this toolchain, so it is left alone");
  for (const std::string& d : default_names(list_text))
    if (is_pinned(toolchain_dir, {d})) return fail("this is rustup's default toolchain, so it is left alone");

  Result<process::Output> ran = process::run(*program, {"toolchain", "uninstall", "--", *name}, env);
  if (!ran) return fail("could not run " + display(*program) + ": " + ran.error());
  if (!ran->success()) {
    if (std::optional<std::string> line = first_line(ran->err)) return fail(*line);
    return fail("rustup toolchain uninstall " + *name + " failed");
  }
  if (probe::exists(toolchain_dir)) return fail("rustup reported success but the toolchain is still on disk");
  return Status::success();
}

}  // namespace druvo::toolchains
