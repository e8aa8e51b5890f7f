#include "core/exclusions.h"

#include <fnmatch.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "core/mounts.h"

namespace druvo {

namespace fs = std::filesystem;

namespace {

// The components of a path or pattern: empty and "." parts dropped (".." is left alone: a
// pattern is no path to resolve).
std::vector<std::string_view> parts_of(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t end = text.find('/', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(i, end - i);
    if (!part.empty() && part != ".") parts.push_back(part);
    i = end + 1;
  }
  return parts;
}

std::string join(const std::vector<std::string_view>& parts, std::size_t from, bool absolute) {
  std::string out = absolute ? "/" : "";
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(parts[i]);
  }
  return out;
}

// Repeated and trailing slashes and "." components dropped.
std::string tidy(std::string_view text) { return join(parts_of(text), 0, text.starts_with('/')); }

bool glob_match(const std::string& pattern, const std::string& text) {
  return ::fnmatch(pattern.c_str(), text.c_str(), FNM_PATHNAME) == 0;
}

}  // namespace

// A folder name holding "*", "?", "[" or "\\" names itself only with those escaped.
static std::string escape_glob(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string exclusion_entry(const fs::path& folder, const std::optional<fs::path>& home) {
  std::string path = escape_glob(tidy(folder.native()));
  if (home) {
    std::string h = escape_glob(tidy(home->native()));
    if (!h.empty() && h != "/" && path == h) return "~";
    if (!h.empty() && h != "/" && path.starts_with(h + "/")) return "~" + path.substr(h.size());
  }
  return path;
}

namespace {

bool has_pattern_character(std::string_view part) { return part.find_first_of("*?[]\\") != std::string_view::npos; }

// The real path of the longest leading part of `literal` (components from the root) that can be
// resolved, and how many components that took. A part inside a remote or FUSE file system is
// never looked up: its server may never answer.
std::optional<std::pair<std::string, std::size_t>> resolve_leading(const std::vector<std::string>& literal,
                                                                   const mounts::MountTable* mounts) {
  for (std::size_t n = literal.size(); n > 0; --n) {
    std::string path;
    for (std::size_t i = 0; i < n; ++i) path += "/" + literal[i];
    if (mounts && mounts->remote_holding(path)) continue;
    std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
    if (real) return std::pair{std::string(real.get()), n};
  }
  return std::nullopt;
}

}  // namespace

Exclusions::Exclusions(const std::vector<std::string>& patterns, const std::optional<fs::path>& home,
                       const mounts::MountTable* mounts) {
  for (const std::string& raw : patterns) {
    std::string written = raw;
    // The leading components that are folder names as they are, not patterns.
    std::vector<std::string> literal;
    std::string_view rest = raw;
    if (raw == "~" || raw.starts_with("~/")) {
      if (!home) continue;  // nothing to stand for
      for (std::string_view part : parts_of(home->native())) literal.emplace_back(part);
      written = escape_glob(home->native()) + raw.substr(1);
      rest = std::string_view(raw).substr(1);
    }
    std::string p = tidy(written);
    if (p.empty()) continue;
    if (!p.starts_with('/')) {
      std::size_t n = 1 + static_cast<std::size_t>(std::count(p.begin(), p.end(), '/'));
      relative_.push_back({p, n});
      continue;
    }
    absolute_.push_back(p);
    for (std::string_view part : parts_of(rest)) {
      if (has_pattern_character(part)) break;
      literal.emplace_back(part);
    }
    if (std::optional<std::pair<std::string, std::size_t>> real = resolve_leading(literal, mounts)) {
      std::vector<std::string_view> parts = parts_of(p);
      std::string resolved = tidy(escape_glob(real->first) + "/" + join(parts, real->second, false));
      if (resolved != p) absolute_.push_back(std::move(resolved));
    }
  }
}

bool Exclusions::matches(const fs::path& dir) const {
  std::vector<std::string_view> parts = parts_of(dir.native());
  if (!absolute_.empty()) {
    std::string whole = join(parts, 0, dir.native().starts_with('/'));
    for (const std::string& a : absolute_)
      if (glob_match(a, whole)) return true;
  }
  for (const Relative& r : relative_) {
    if (r.components > parts.size()) continue;
    if (glob_match(r.pattern, join(parts, parts.size() - r.components, false))) return true;
  }
  return false;
}

bool Exclusions::excludes(const fs::path& dir) const {
  if (empty()) return false;
  fs::path p = dir;
  for (;;) {
    if (matches(p)) return true;
    fs::path parent = p.parent_path();
    if (parent == p || parent.empty()) return false;
    p = std::move(parent);
  }
}

}  // namespace druvo
