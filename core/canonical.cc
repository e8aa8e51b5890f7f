#include "core/canonical.h"

#include <sys/stat.h>

#include <system_error>

namespace druvo {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> canonical_of(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return std::move(c).native();
}

std::string joined(std::string parent, const fs::path& name) {
  if (parent.empty() || parent.back() != '/') parent.push_back('/');
  parent += name.native();
  return parent;
}

// Whether `path` ends in a plain name (not ".", "..", or a trailing slash) below an absolute
// parent: then its canonical path is its parent's followed by that name, unless it is a link.
bool plain_below_parent(const fs::path& path) {
  if (!path.is_absolute() || !path.has_relative_path()) return false;
  fs::path name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::optional<CanonicalPaths::Resolved> CanonicalPaths::resolve(const fs::path& path, bool parent_is_folder,
                                                                std::optional<std::uint64_t> folder_device) {
  std::optional<std::uint64_t> device = folder_device;
  bool link = false;
  if (!folder_device) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) device = static_cast<std::uint64_t>(st.st_dev);
    link = S_ISLNK(st.st_mode);
  }
  std::optional<std::string> canonical;
  if (!link && plain_below_parent(path)) {
    // A parent the walk listed holds one target or a few; it is not worth remembering.
    if (std::optional<std::string> parent = folder(path.parent_path(), parent_is_folder, !parent_is_folder))
      canonical = joined(std::move(*parent), path.filename());
  }
  if (!canonical) canonical = canonical_of(path);
  if (!canonical) return std::nullopt;
  return Resolved{std::move(*canonical), device};
}

std::optional<std::string> CanonicalPaths::folder(const fs::path& dir, bool is_folder, bool remember) {
  if (auto it = folders_.find(dir.native()); it != folders_.end()) return it->second;
  std::optional<std::string> canonical;
  struct stat st {};
  if (plain_below_parent(dir) && (is_folder || (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))) {
    if (std::optional<std::string> parent = folder(dir.parent_path(), false, true))
      canonical = joined(std::move(*parent), dir.filename());
  }
  if (!canonical) canonical = canonical_of(dir);
  if (canonical && remember) folders_.emplace(dir.native(), *canonical);
  return canonical;
}

}  // namespace druvo
