#include "core/keep_guard.h"

#include <sys/stat.h>

#include "core/nesting.h"

namespace druvo {

namespace fs = std::filesystem;

namespace {

// Whether `outer` encloses or equals `inner`, by whole components.
bool encloses(const fs::path& outer, const fs::path& inner) {
  std::vector<std::string_view> o = path_components(outer);
  std::vector<std::string_view> i = path_components(inner);
  return o.size() <= i.size() && std::equal(o.begin(), o.end(), i.begin());
}

}  // namespace

bool KeepMarkers::holds_marker(const fs::path& dir) {
  auto known = memo_.find(dir.native());
  if (known != memo_.end()) return known->second;
  // Any entry of that name counts, whatever its type: the user's intent is plain.
  struct stat st {};
  bool held = ::lstat((dir / KEEP_MARKER).c_str(), &st) == 0;
  memo_.emplace(dir.native(), held);
  return held;
}

bool KeepMarkers::marked(const fs::path& candidate, const std::optional<fs::path>& top) {
  if (holds_marker(candidate)) return true;
  if (!top || !encloses(*top, candidate)) return false;
  std::size_t steps = path_components(candidate).size() - path_components(*top).size();
  fs::path dir = candidate;
  for (std::size_t k = 0; k < steps; ++k) {
    dir = dir.parent_path();
    if (holds_marker(dir)) return true;
  }
  return false;
}

}  // namespace druvo
