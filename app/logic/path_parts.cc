/*
 * Splits paths into views of their parts and decides each comparison part by part, so "/a/bc" does
 * not start with "/a/b". The work is on text alone: the disk is not read, and ".." is a part like
 * any other.
 */
#include "app/logic/path_parts.h"

#include <algorithm>

namespace druvo::app {

std::vector<std::string_view> components(const std::filesystem::path& p) {
  std::string_view s = p.native();
  std::vector<std::string_view> out;
  if (!s.empty() && s.front() == '/') out.push_back(s.substr(0, 1));
  // In "/a//./b/" the doubled slash and the trailing one leave empty pieces, which are dropped
  // with ".", giving "/", "a", "b".
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = s.find('/', i);
    if (j == std::string_view::npos) j = s.size();
    std::string_view part = s.substr(i, j - i);
    if (!part.empty() && part != ".") out.push_back(part);
    i = j + 1;
  }
  return out;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a) == components(b);
}

bool starts_with(const std::filesystem::path& p, const std::filesystem::path& prefix) {
  auto whole = components(p);
  auto head = components(prefix);
  return head.size() <= whole.size() && std::equal(head.begin(), head.end(), whole.begin());
}

// Matching runs from the back. An absolute suffix brings its own "/" part, so "/b" does not end
// "/a/b".
bool ends_with(const std::filesystem::path& p, const std::filesystem::path& suffix) {
  auto whole = components(p);
  auto tail = components(suffix);
  return tail.size() <= whole.size() && std::equal(tail.rbegin(), tail.rend(), whole.rbegin());
}

std::optional<std::string> strip_prefix(const std::filesystem::path& p, const std::filesystem::path& prefix) {
  auto whole = components(p);
  auto head = components(prefix);
  // The size test comes first because std::equal would otherwise read past the end of `whole`.
  if (head.size() > whole.size() || !std::equal(head.begin(), head.end(), whole.begin())) return std::nullopt;
  std::string rest;
  for (std::size_t i = head.size(); i < whole.size(); ++i) {
    if (!rest.empty()) rest += '/';
    rest += whole[i];
  }
  return rest;
}

}  // namespace druvo::app
