// The settings both programs read from ~/.config/druvo/config.toml. Loading never fails: a
// missing file gives the defaults silently, a broken one the defaults after one message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config_keys.h"
#include "core/scanner.h"

namespace druvo {

struct Config {
  std::vector<std::filesystem::path> scan_dirs;
  std::uint64_t max_age_days = 7;
  std::size_t max_depth = 8;
  std::uint64_t auto_clean_hours = 0;
  std::vector<std::string> scan_groups;
  bool menu_bar_size = true;
  bool menu_bar_color = true;
  // Folders (paths or shell-style patterns, "~" for the home folder) kept out of discovery
  // altogether (core/exclusions.h).
  std::vector<std::string> exclude_dirs;

  // The defaults; `scan_dirs` is probed from the home directory each time.
  static Config defaults();
  // Reads the configuration file of the current home directory; never fails.
  static Config load();
  // Writes the configuration file; best effort, failures are silent.
  void save() const;

  // Whether `scan_groups` holds the group's key (exact comparison).
  bool scans(ArtifactGroup group) const;
  // Removes every copy of the group's key, then appends it once when `on`.
  void set_scans(ArtifactGroup group, bool on);

  friend bool operator==(const Config&, const Config&) = default;
};

// How reading the configuration file went.
enum class ConfigSource {
  Missing,     // no file (or no home directory): the defaults
  File,        // the file's settings
  Unreadable,  // a file is there but could not be read as text: the defaults
  BrokenLink,  // the file, or a folder above it, is a symbolic link to nothing: the defaults
  Unparsable,  // the file is not a valid configuration: the defaults
};

struct LoadedConfig {
  Config config;
  ConfigSource source = ConfigSource::Missing;
  std::filesystem::path path;  // where the file is looked for; empty without a home directory
  std::string error;           // why an unreadable file or a broken link could not be read
  std::vector<UnknownKey> unknown_keys;  // keys of a valid file that no setting reads
};

// Reads the configuration file and tells how that went, printing nothing. `Config::load` is this
// with the messages of `config_problems`; the removing commands refuse to run on anything but a
// missing or valid file, and on unknown keys unless told to ignore them.
LoadedConfig load_config_file();

// The lines, each ending in a line feed, that tell what is wrong with a loaded configuration
// file: it does not parse, cannot be read or is a broken link, or it holds unknown keys (one line
// per key). Empty for a missing or clean file.
std::string config_problems(const LoadedConfig& loaded);

// ~/.config/druvo/config.toml, or nothing without a home directory.
std::optional<std::filesystem::path> config_path();

// The candidate folder names probed for the default scan roots, in order.
extern const std::vector<std::string_view> SCAN_DIR_CANDIDATES;

// The existing folders among home/name for each name, dropping those whose canonical path equals
// (ignoring case) one taken before. The joined paths are returned, not the canonical ones.
std::vector<std::filesystem::path> scan_dirs_in(const std::filesystem::path& home,
                                                const std::vector<std::string_view>& names);

// Parses configuration text; nothing on a syntax error, a wrong type or a negative integer.
// Keys that are absent take their values from `defaults`. Exposed for tests.
std::optional<Config> parse_config(std::string_view text, const Config& defaults);

// The TOML text `save` writes, or nothing when a value cannot be written (a path that is not
// valid UTF-8).
std::optional<std::string> render_config(const Config& config);

}  // namespace druvo
