#include "core/toml_guard.h"

#include <vector>

namespace druvo {

namespace {

// The index of the last character of the string that starts at `i` (a quote), or of the
// character before the line feed that ends an unterminated one-line string.
std::size_t skip_string(std::string_view t, std::size_t i) {
  const char quote = t[i];
  const bool basic = quote == '"';
  if (t.substr(i, 3) == std::string_view(basic ? "\"\"\"" : "'''")) {
    for (std::size_t k = i + 3; k < t.size(); ++k) {
      if (basic && t[k] == '\\') {
        ++k;
        continue;
      }
      // A closing run may hold up to two quotes of the content before the three that close.
      if (t.substr(k, 3) == t.substr(i, 3)) {
        while (k + 3 < t.size() && t[k + 3] == quote) ++k;
        return k + 2;
      }
    }
    return t.size() - 1;
  }
  for (std::size_t k = i + 1; k < t.size(); ++k) {
    if (t[k] == '\n') return k - 1;
    if (basic && t[k] == '\\') {
      ++k;
      continue;
    }
    if (t[k] == quote) return k;
  }
  return t.size() - 1;
}

}  // namespace

bool within_toml_limits(std::string_view t) {
  std::vector<char> open;  // the arrays ('[') and inline tables ('{') of values open here
  bool in_key = true;      // reading a key: a dot separates parts
  bool in_header = false;  // reading a table header
  bool fresh = true;       // only blanks so far in this statement
  std::size_t parts = 1;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '#') {
      while (i + 1 < t.size() && t[i + 1] != '\n') ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      i = skip_string(t, i);
      fresh = false;
      continue;
    }
    if (c == '\n') {
      if (open.empty()) {
        in_key = true;
        in_header = false;
        fresh = true;
        parts = 1;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if (in_header) {
      if (c == '.' && ++parts > TOML_MAX_KEY_PARTS) return false;
      if (c == ']') in_header = in_key = false;
      continue;
    }
    if (in_key) {
      if (fresh && open.empty() && c == '[') {
        in_header = true;
        fresh = false;
        parts = 1;
        if (i + 1 < t.size() && t[i + 1] == '[') ++i;
        continue;
      }
      fresh = false;
      if (c == '.' && ++parts > TOML_MAX_KEY_PARTS) return false;
      if (c == '=') {
        in_key = false;
        parts = 1;
      } else if (c == '}' && !open.empty() && open.back() == '{') {
        open.pop_back();  // an empty inline table, or a trailing comma before its end
        in_key = false;
      }
      continue;
    }
    if (c == '[' || c == '{') {
      open.push_back(c);
      if (open.size() > TOML_MAX_NESTING) return false;
      if (c == '{') {
        in_key = true;
        parts = 1;
      }
    } else if (c == ']' || c == '}') {
      if (!open.empty()) open.pop_back();
    } else if (c == ',' && !open.empty() && open.back() == '{') {
      in_key = true;
      parts = 1;
    }
  }
  return true;
}

std::optional<toml::table> parse_toml(std::string_view text) {
  if (!within_toml_limits(text)) return std::nullopt;
  try {
    return toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

}  // namespace druvo
