#include "core/nesting.h"

#include <string>
#include <unordered_map>

#include "core/saturating.h"

namespace druvo {

namespace {

// One text per distinct component sequence, so that roots equal component by component (but
// not byte by byte) meet in one hash-map slot.
std::string key_of(const std::vector<std::string_view>& parts, std::size_t count) {
  std::string key;
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0 && !(k == 1 && parts[0] == "/")) key.push_back('/');
    key.append(parts[k]);
  }
  return key;
}

}  // namespace

// For every root its nearest ancestor, by looking up each of its proper prefixes, longest
// first: n × depth probes instead of comparing every pair of roots.
std::vector<std::optional<std::size_t>> nearest_ancestors(const std::vector<std::filesystem::path>& roots) {
  std::vector<std::vector<std::string_view>> parts;
  parts.reserve(roots.size());
  std::unordered_map<std::string, std::size_t> highest;  // component key → highest index
  for (std::size_t i = 0; i < roots.size(); ++i) {
    parts.push_back(path_components(roots[i]));
    highest[key_of(parts[i], parts[i].size())] = i;
  }
  std::vector<std::optional<std::size_t>> parent(roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i) {
    for (std::size_t len = parts[i].size(); len-- > 1;) {
      auto it = highest.find(key_of(parts[i], len));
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
