#include "core/nesting.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/saturating.h"

namespace druvo {

namespace {

// Appends the next component to a key: one text per distinct component sequence, so that roots
// equal component by component (but not byte by byte) meet in one hash-map slot.
void extend_key(std::string& key, std::size_t index, const std::vector<std::string_view>& parts) {
  if (index > 0 && !(index == 1 && parts[0] == "/")) key.push_back('/');
  key.append(parts[index]);
}

// Looks keys up by view, so that probing a prefix builds no string of its own.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

// For every root its nearest ancestor, by looking up each of its proper prefixes, longest
// first: n × depth probes instead of comparing every pair of roots.
std::vector<std::optional<std::size_t>> nearest_ancestors(const std::vector<std::filesystem::path>& roots) {
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> highest;  // key → highest index
  highest.reserve(roots.size());
  std::string key;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    std::vector<std::string_view> parts = path_components(roots[i]);
    key.clear();
    for (std::size_t k = 0; k < parts.size(); ++k) extend_key(key, k, parts);
    highest[key] = i;
  }
  std::vector<std::optional<std::size_t>> parent(roots.size());
  std::vector<std::size_t> ends;  // where each prefix of the key ends
  for (std::size_t i = 0; i < roots.size(); ++i) {
    std::vector<std::string_view> parts = path_components(roots[i]);
    key.clear();
    ends.clear();
    for (std::size_t k = 0; k < parts.size(); ++k) {
      extend_key(key, k, parts);
      ends.push_back(key.size());
    }
    for (std::size_t len = parts.size(); len-- > 1;) {
      auto it = highest.find(std::string_view(key).substr(0, ends[len - 1]));
      if (it != highest.end()) {
        parent[i] = it->second;
        break;
      }
    }
  }
  return parent;
}

std::vector<std::string_view> path_components(const std::filesystem::path& p) {
  std::string_view s = p.native();
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  if (!s.empty() && s[0] == '/') {
    parts.push_back(s.substr(0, 1));
    at = 1;
  }
  bool first = true;
  while (at <= s.size()) {
    std::size_t end = s.find('/', at);
    if (end == std::string_view::npos) end = s.size();
    std::string_view name = s.substr(at, end - at);
    // A leading "." of a relative path names the current folder and stays.
    if (!name.empty() && (name != "." || (first && parts.empty()))) parts.push_back(name);
    first = false;
    at = end + 1;
  }
  return parts;
}

std::optional<std::size_t> nearest_ancestor(const std::vector<std::filesystem::path>& roots, std::size_t i) {
  return nearest_ancestors(roots)[i];
}

Publisher::Publisher(const std::vector<std::filesystem::path>& roots)
    : parent_(nearest_ancestors(roots)),
      children_(roots.size()),
      remaining_(roots.size(), 0),
      size_(roots.size()) {
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (parent_[i]) {
      children_[*parent_[i]].push_back(i);
      ++remaining_[*parent_[i]];
    }
  }
}

std::vector<std::pair<std::size_t, std::uint64_t>> Publisher::record(std::size_t target, std::uint64_t size) {
  size_[target] = size;
  std::vector<std::size_t> done;
  if (remaining_[target] == 0) done.push_back(target);
  if (auto p = parent_[target]) {
    if (--remaining_[*p] == 0 && size_[*p]) done.push_back(*p);
  }
  std::vector<std::pair<std::size_t, std::uint64_t>> out;
  out.reserve(done.size());
  for (std::size_t t : done) out.emplace_back(t, exclusive(t));
  return out;
}

std::uint64_t Publisher::exclusive(std::size_t target) const {
  std::uint64_t size = size_[target].value_or(0);
  for (std::size_t c : children_[target]) {
    if (size_[c]) size = sat_sub(size, *size_[c]);
  }
  return size;
}

}  // namespace druvo
