#include "core/exclusions.h"

#include <fnmatch.h>

#include <algorithm>
#include <string_view>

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

Exclusions::Exclusions(const std::vector<std::string>& patterns, const std::optional<fs::path>& home) {
  for (const std::string& raw : patterns) {
    std::string p = raw;
    if (p == "~" || p.starts_with("~/")) {
      if (!home) continue;  // nothing to stand for
      p = home->native() + p.substr(1);
    }
    p = tidy(p);
    if (p.empty()) continue;
    if (p.starts_with('/')) {
      absolute_.push_back(p);
    } else {
      std::size_t n = 1 + static_cast<std::size_t>(std::count(p.begin(), p.end(), '/'));
      relative_.push_back({p, n});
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
