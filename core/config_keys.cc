#include "core/config_keys.h"

#include <algorithm>
#include <sstream>

#include "core/text.h"
#include "core/toml_guard.h"

namespace druvo {

const std::vector<std::string_view> CONFIG_KEYS = {
    "scan_dirs",   "max_age_days",   "max_depth",      "auto_clean_hours",
    "scan_groups", "menu_bar_size", "menu_bar_color", "exclude_dirs",
};

namespace {

bool known(std::string_view name) { return std::find(CONFIG_KEYS.begin(), CONFIG_KEYS.end(), name) != CONFIG_KEYS.end(); }

// Lower case with "-" read as "_": differences a person does not see as a different name.
std::string folded(std::string_view s) {
  std::string out = ascii_lower(s);
  std::replace(out.begin(), out.end(), '-', '_');
  return out;
}

// Levenshtein distance, one row at a time.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::optional<std::string> closest_config_key(std::string_view name) {
  // Keys are short; a long name is no slip of any of them (and would cost a large table).
  if (name.size() > 64) return std::nullopt;
  const std::string wanted = folded(name);
  std::optional<std::string> best;
  std::size_t best_distance = 0;
  for (std::string_view key : CONFIG_KEYS) {
    std::size_t d = edit_distance(wanted, key);
    // About one slip per three letters, at least two: "scan_group", "maxdepth", "scan_dir" match,
    // "theme" or "depth" do not.
    std::size_t allowed = std::max<std::size_t>(2, key.size() / 3);
    if (d > allowed || (best && d >= best_distance)) continue;
    best = std::string(key);
    best_distance = d;
  }
  return best;
}

std::vector<UnknownKey> unknown_config_keys(std::string_view text) {
  std::vector<UnknownKey> out;
  std::optional<toml::table> doc = parse_toml(text);
  if (!doc) return out;
  // toml++ keeps a table's keys sorted; the file's order is that of their source positions.
  std::vector<std::pair<toml::source_position, std::string>> found;
  for (const auto& [key, node] : *doc) {
    if (known(key.str())) continue;
    found.emplace_back(key.source().begin, std::string(key.str()));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [pos, name] : found) out.push_back(UnknownKey{name, closest_config_key(name)});
  return out;
}

std::string unknown_key_text(const UnknownKey& key) {
  std::string text = "unknown key " + printable(key.name);
  if (key.suggestion) text += " (did you mean " + *key.suggestion + "?)";
  return text;
}

std::string unknown_entries_toml(std::string_view text, std::string_view written) {
  std::optional<toml::table> doc = parse_toml(text);
  if (!doc) return {};
  std::optional<toml::table> ahead = parse_toml(written);
  toml::table kept;
  for (const auto& [key, node] : *doc) {
    if (known(key.str()) || (ahead && ahead->contains(key.str()))) continue;
    kept.insert(key, node);
  }
  if (kept.empty()) return {};
  std::ostringstream os;
  os << toml::toml_formatter(kept);
  return os.str();
}

}  // namespace druvo
