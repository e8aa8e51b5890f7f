#include "core/canonical.h"

#include <sys/stat.h>

#include <system_error>

namespace druvo {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> canonical_of(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return c;
}

// Whether `path` ends in a plain name (not ".", "..", or a trailing slash) below an absolute
// parent: then its canonical path is its parent's followed by that name, unless it is a link.
bool plain_below_parent(const fs::path& path) {
  if (!path.is_absolute() || !path.has_relative_path()) return false;
  fs::path name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::optional<CanonicalPaths::Resolved> CanonicalPaths::resolve(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  DirId id = S_ISDIR(st.st_mode) ? DirId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}
                                 : DirId{};
  std::optional<fs::path> canonical;
  if (!S_ISLNK(st.st_mode) && plain_below_parent(path)) {
    if (std::optional<fs::path> parent = folder(path.parent_path())) canonical = *parent / path.filename();
  }
  if (!canonical) canonical = canonical_of(path);
  if (!canonical) return std::nullopt;
  return Resolved{std::move(*canonical), id};
}

std::optional<fs::path> CanonicalPaths::folder(const fs::path& dir) {
  if (auto it = folders_.find(dir.native()); it != folders_.end()) return it->second;
  std::optional<fs::path> canonical;
  struct stat st {};
  if (plain_below_parent(dir) && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (std::optional<fs::path> parent = folder(dir.parent_path())) canonical = *parent / dir.filename();
  }
  if (!canonical) canonical = canonical_of(dir);
  if (canonical) folders_.emplace(dir.native(), *canonical);
  return canonical;
}

}  // namespace druvo
