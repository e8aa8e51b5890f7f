#include "core/config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <set>
#include <sstream>
#include <system_error>

#include <toml++/toml.h>

#include "core/atomic_write.h"
#include "core/home.h"
#include "core/read_file.h"
#include "core/text.h"
#include "core/toml_guard.h"

namespace druvo {

namespace fs = std::filesystem;

const std::vector<std::string_view> SCAN_DIR_CANDIDATES = {
    "Develop", "Developer", "Projects", "projects", "code",   "Code",
    "src",     "dev",       "workspace", "repos",  "GitHub", "Documents/GitHub",
};

std::vector<fs::path> scan_dirs_in(const fs::path& home, const std::vector<std::string_view>& names) {
  std::vector<fs::path> taken;
  std::set<std::string> seen;
  for (std::string_view name : names) {
    fs::path p = home / name;
    std::error_code ec;
    if (!fs::is_directory(p, ec)) continue;
    fs::path canonical = fs::canonical(p, ec);
    if (ec) continue;
    if (!seen.insert(lower_utf8(canonical.native())).second) continue;
    taken.push_back(p);
  }
  return taken;
}

Config Config::defaults() {
  Config c;
  for (ArtifactGroup g : ALL_GROUPS) c.scan_groups.emplace_back(key(g));
  auto home = home_dir();
  if (!home) return c;
  c.scan_dirs = scan_dirs_in(*home, SCAN_DIR_CANDIDATES);
  if (c.scan_dirs.empty()) c.scan_dirs.push_back(*home / "Develop");
  fs::path worktrees = *home / ".aid/worktrees";
  struct stat st {};
  if (::lstat(worktrees.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) c.scan_dirs.push_back(worktrees);
  return c;
}

std::optional<fs::path> config_path() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".config/druvo/config.toml";
}

namespace {

// Why the configuration at `path` cannot be read when the path, or a folder on the way to it
// below `home`, is a symbolic link to nothing; nothing when no such link is on the way.
std::optional<std::string> dangling_link(const fs::path& home, const fs::path& path) {
  fs::path step = home;
  for (const fs::path& part : path.lexically_relative(home)) {
    step /= part;
    struct stat st {};
    if (::lstat(step.c_str(), &st) != 0) return std::nullopt;  // the chain simply ends here
    if (!S_ISLNK(st.st_mode)) continue;
    if (::stat(step.c_str(), &st) == 0) continue;
    std::error_code ec;
    fs::path target = fs::read_symlink(step, ec);
    return "broken symbolic link " + printable(step) + " -> " + printable(target);
  }
  return std::nullopt;
}

// Reads an array of strings; false on any other type.
bool read_strings(const toml::node& node, std::vector<std::string>& out) {
  const toml::array* arr = node.as_array();
  if (!arr) return false;
  std::vector<std::string> values;
  for (const toml::node& item : *arr) {
    auto s = item.value_exact<std::string>();
    if (!s) return false;
    values.push_back(*s);
  }
  out = std::move(values);
  return true;
}

template <typename T>
bool read_unsigned(const toml::node& node, T& out) {
  auto v = node.value_exact<std::int64_t>();
  if (!v || *v < 0) return false;
  out = static_cast<T>(*v);
  return true;
}

bool read_bool(const toml::node& node, bool& out) {
  auto v = node.value_exact<bool>();
  if (!v) return false;
  out = *v;
  return true;
}

}  // namespace

std::optional<Config> parse_config(std::string_view text, const Config& defaults) {
  std::optional<toml::table> parsed = parse_toml(text);
  if (!parsed) return std::nullopt;
  const toml::table& doc = *parsed;
  Config c = defaults;
  bool ok = true;
  if (const toml::node* n = doc.get("scan_dirs")) {
    std::vector<std::string> dirs;
    ok = ok && read_strings(*n, dirs);
    if (ok) c.scan_dirs.assign(dirs.begin(), dirs.end());
  }
  if (const toml::node* n = doc.get("max_age_days")) ok = ok && read_unsigned(*n, c.max_age_days);
  if (const toml::node* n = doc.get("max_depth")) ok = ok && read_unsigned(*n, c.max_depth);
  if (const toml::node* n = doc.get("auto_clean_hours")) ok = ok && read_unsigned(*n, c.auto_clean_hours);
  if (const toml::node* n = doc.get("scan_groups")) ok = ok && read_strings(*n, c.scan_groups);
  if (const toml::node* n = doc.get("menu_bar_size")) ok = ok && read_bool(*n, c.menu_bar_size);
  if (const toml::node* n = doc.get("menu_bar_color")) ok = ok && read_bool(*n, c.menu_bar_color);
  if (const toml::node* n = doc.get("exclude_dirs")) ok = ok && read_strings(*n, c.exclude_dirs);
  if (!ok) return std::nullopt;
  return c;
}

LoadedConfig load_config_file() {
  LoadedConfig loaded;
  auto path = config_path();
  if (!path) {
    loaded.config = Config::defaults();
    return loaded;
  }
  loaded.path = *path;
  auto text = read_whole_file(*path);
  if (!text && text.error() == FILE_TOO_LARGE) {
    // Far too large to be a configuration: there, but broken.
    loaded.source = ConfigSource::Unparsable;
    loaded.config = Config::defaults();
    return loaded;
  }
  if (!text) {
    // Told apart after the fact: only a file that is not there at all is the ordinary case.
    struct stat st {};
    bool missing = ::stat(path->c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    loaded.config = Config::defaults();
    if (!missing) {
      loaded.source = ConfigSource::Unreadable;
      loaded.error = text.error();
    } else if (auto link = dangling_link(path->parent_path().parent_path().parent_path() /* the home */, *path)) {
      // A configuration kept elsewhere (dotfiles moved, a volume not mounted) is meant to be
      // there; the defaults in its place would scan what the user chose to leave out.
      loaded.source = ConfigSource::BrokenLink;
      loaded.error = std::move(*link);
    }
    return loaded;
  }
  if (!is_valid_utf8(*text)) {
    loaded.source = ConfigSource::Unreadable;
    loaded.error = "not UTF-8 text";
    loaded.config = Config::defaults();
    return loaded;
  }
  Config fallback = Config::defaults();
  if (auto parsed = parse_config(*text, fallback)) {
    loaded.source = ConfigSource::File;
    loaded.config = std::move(*parsed);
    loaded.unknown_keys = unknown_config_keys(*text);
  } else {
    loaded.source = ConfigSource::Unparsable;
    loaded.config = std::move(fallback);
  }
  return loaded;
}

std::string config_problems(const LoadedConfig& loaded) {
  const std::string path = printable(loaded.path);
  switch (loaded.source) {
    case ConfigSource::Missing: return {};
    case ConfigSource::Unparsable: return "druvo: failed to parse " + path + "\n";
    case ConfigSource::Unreadable:
    case ConfigSource::BrokenLink: return "druvo: cannot read " + path + ": " + loaded.error + "\n";
    case ConfigSource::File: break;
  }
  std::string lines;
  for (const UnknownKey& key : loaded.unknown_keys) lines += "druvo: " + path + ": " + unknown_key_text(key) + "\n";
  return lines;
}

Config Config::load() {
  LoadedConfig loaded = load_config_file();
  // An unreadable file stays silent here as it always was; a broken link is news to the user.
  if (loaded.source != ConfigSource::Unreadable) std::cerr << config_problems(loaded);
  return std::move(loaded.config);
}

namespace {

std::string toml_string(std::string_view s) {
  std::ostringstream os;
  os << toml::value<std::string>(std::string(s));
  return os.str();
}

std::string toml_strings(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += toml_string(items[i]);
  }
  return out + "]";
}

}  // namespace

std::optional<std::string> render_config(const Config& c) {
  std::vector<std::string> dirs;
  for (const fs::path& p : c.scan_dirs) {
    if (!is_valid_utf8(p.native())) return std::nullopt;
    dirs.push_back(p.native());
  }
  for (const std::string& g : c.scan_groups)
    if (!is_valid_utf8(g)) return std::nullopt;
  for (const std::string& e : c.exclude_dirs)
    if (!is_valid_utf8(e)) return std::nullopt;
  // TOML integers are signed 64-bit; a larger value cannot be written.
  constexpr std::uint64_t TOML_MAX = static_cast<std::uint64_t>(INT64_MAX);
  if (c.max_age_days > TOML_MAX || c.max_depth > TOML_MAX || c.auto_clean_hours > TOML_MAX) return std::nullopt;

  std::string out;
  out += "scan_dirs = " + toml_strings(dirs) + "\n";
  out += "max_age_days = " + std::to_string(c.max_age_days) + "\n";
  out += "max_depth = " + std::to_string(c.max_depth) + "\n";
  out += "auto_clean_hours = " + std::to_string(c.auto_clean_hours) + "\n";
  out += "scan_groups = " + toml_strings(c.scan_groups) + "\n";
  out += std::string("menu_bar_size = ") + (c.menu_bar_size ? "true" : "false") + "\n";
  out += std::string("menu_bar_color = ") + (c.menu_bar_color ? "true" : "false") + "\n";
  out += "exclude_dirs = " + toml_strings(c.exclude_dirs) + "\n";
  return out;
}

void Config::save() const {
  auto link = config_path();
  if (!link) return;
  std::error_code ec;
  fs::create_directories(link->parent_path(), ec);
  // A config.toml that is a symbolic link (a dotfiles checkout) is written where it points, so
  // the link stays a link; one that points nowhere is left alone rather than replaced.
  auto path = link;
  if (fs::is_symlink(*link, ec)) {
    fs::path target = fs::canonical(*link, ec);
    if (ec) return;
    path = target;
  }
  auto text = render_config(*this);
  if (!text) return;
  // What the file holds beyond the known keys (a newer version's setting, the user's own note
  // under a key of their own) stays in it.
  if (auto old = read_whole_file(*path)) {
    std::string kept = unknown_entries_toml(*old, *text);
    if (!kept.empty()) *text += "\n" + kept + "\n";
  }
  // Written to a temporary file and renamed over the old one, so a crash or a full disk in the
  // middle never leaves a truncated configuration behind.
  (void)replace_file(*path, *text);
}

bool Config::scans(ArtifactGroup group) const {
  return std::find(scan_groups.begin(), scan_groups.end(), key(group)) != scan_groups.end();
}

void Config::set_scans(ArtifactGroup group, bool on) {
  std::string_view k = key(group);
  std::erase_if(scan_groups, [&](const std::string& s) { return s == k; });
  if (on) scan_groups.emplace_back(k);
}

}  // namespace druvo
