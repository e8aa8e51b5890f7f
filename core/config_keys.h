// The keys config.toml may hold, and what to tell about a key that is none of them: a misspelt
// key is not an absent one, since the default it leaves in charge may scan more than was meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace druvo {

// Every key the configuration reads, in file order. A new setting is registered by adding its
// key here (and reading it in `parse_config`, writing it in `render_config`).
extern const std::vector<std::string_view> CONFIG_KEYS;

// A key of the file that no setting reads.
struct UnknownKey {
  std::string name;
  std::optional<std::string> suggestion;  // the known key it most likely meant

  friend bool operator==(const UnknownKey&, const UnknownKey&) = default;
};

// The top-level keys of the TOML `text` that are not in CONFIG_KEYS, in file order. Nothing for a
// text that does not parse (that is reported as a broken file instead).
std::vector<UnknownKey> unknown_config_keys(std::string_view text);

// The known key closest to `name` when it is close enough to be a slip of the keyboard: the same
// key in other case or with "-" for "_", or a few letters off. Nothing otherwise.
std::optional<std::string> closest_config_key(std::string_view name);

// "unknown key scan_group (did you mean scan_groups?)", the key escaped for a terminal.
std::string unknown_key_text(const UnknownKey& key);

// The entries of the TOML `text` under unknown keys, written back as TOML that can follow the
// known keys in one document; empty when there are none or the text does not parse. Lets a save
// keep what a newer version or the user put into the file. Keys that `written` (the document
// they will follow) already holds are left out, so the result never repeats a key.
std::string unknown_entries_toml(std::string_view text, std::string_view written = {});

}  // namespace druvo
