/*
 * Turns targets into the text shown for them: a project name, a path with the home folder
 * shortened, and an age. `project_name` picks a name by the target's kind and falls back on the
 * folder that owns it; `display_names` does this for a whole list and then tells equal names apart
 * by nearby folders. The path helpers work on components as plain text, and names stay raw bytes
 * until `display_names` escapes them at the end.
 */
#include "app/logic/names.h"

#include <string_view>
#include <unordered_map>

#include "app/logic/cache_names.h"
#include "app/logic/path_parts.h"
#include "core/home.h"
#include "core/rules.h"
#include "core/simulators.h"
#include "core/text.h"
#include "core/tool_caches.h"
#include "core/toolchains.h"

namespace druvo::app::names {

namespace {

namespace fs = std::filesystem;

// Folder names too generic to tell two targets apart.
constexpr std::string_view GENERIC[] = {"var",    "tmp",     "data",    "cache",    "store",
                                        "share",  "caches",  "library", "developer"};

// The last component when the path has a normal one (not the root, not "..").
std::optional<std::string_view> file_name(const std::vector<std::string_view>& parts) {
  if (parts.empty() || parts.back() == "/" || parts.back() == "..") return std::nullopt;
  return parts.back();
}

// Rebuilds the path from its components without the last one: "/a/b" gives "/a" and "/a" gives
// "/". The root and an empty path give an empty path.
fs::path parent_of(const fs::path& p) {
  auto parts = components(p);
  if (parts.empty() || (parts.size() == 1 && parts[0] == "/")) return {};
  std::string s;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "/") {
      s = "/";
      continue;
    }
    if (!s.empty() && s.back() != '/') s += '/';
    s += parts[i];
  }
  return s;
}

// A single relative name counts as having a parent, although `parent_of` then returns an empty
// path; callers find no folder name in it.
bool has_parent(const fs::path& p) {
  auto parts = components(p);
  return !parts.empty() && !(parts.size() == 1 && parts[0] == "/");
}

// Two shared folders under the home folder are tried first, because there the direct parent does
// not name the project. "~/.cargo-target/foo" gives "foo", and "~/.aid/worktrees/a/b/target" gives
// "a/b".
std::string owning_project(const fs::path& path) {
  if (auto home = home_dir()) {
    if (auto rest = strip_prefix(path, *home / ".cargo-target")) return utf8_lossy(*rest);
    if (auto rest = strip_prefix(path, *home / ".aid" / "worktrees")) {
      std::string head = utf8_lossy(*rest);
      std::size_t slash = head.rfind('/');
      // With no slash there is no project part in front of the artifact, so the name stays empty
      // and the parent folder decides below.
      head = slash == std::string::npos ? std::string() : head.substr(0, slash);
      if (!head.empty()) return head;
    }
  }
  if (!has_parent(path)) return "unknown";
  // Kept in a variable because `name` is a view of path text and not a copy of it.
  const fs::path parent = parent_of(path);
  auto name = file_name(components(parent));
  if (!name) return "unknown";
  // Bytes that are not text stay as they are: `display_names` escapes them, as the command line
  // does.
  return std::string(*name);
}

// Checks the shape only, 36 characters with four dashes; whether the rest are hexadecimal digits
// does not matter here.
bool is_uuid(std::string_view s) {
  std::size_t dashes = 0;
  for (char c : s) dashes += c == '-';
  return s.size() == 36 && dashes == 4;
}

// A folder among the nearest three ancestors whose name tells this target apart, if any.
std::optional<std::string> qualifier(const fs::path& path, const std::string& name,
                                     const std::optional<fs::path>& home) {
  std::string lowered_name = lower_utf8(name);
  fs::path at = path;
  // A folder that is skipped still uses up one of the three tries, so the search never goes
  // further than three levels up.
  for (int tried = 0; tried < 3; ++tried) {
    if (!has_parent(at)) return std::nullopt;
    at = parent_of(at);
    // Stops at the home folder, so neither its name nor that of a folder above it is used as a
    // qualifier.
    if (home && same_path(at, *home)) return std::nullopt;
    auto last = file_name(components(at));
    if (!last || !is_valid_utf8(*last)) continue;
    std::string lowered = lower_utf8(*last);
    // A folder whose name already occurs in the target's name adds nothing: for "my-app", a folder
    // "App" is passed over.
    bool generic = lowered.empty() || lowered_name.find(lowered) != std::string::npos;
    for (std::string_view g : GENERIC) generic = generic || lowered == g;
    if (generic) continue;
    std::string q(*last);
    if (is_uuid(q)) q = q.substr(0, q.find('-'));
    return q;
  }
  return std::nullopt;
}

}  // namespace

std::string display_path(const fs::path& path) {
  if (auto home = home_dir()) {
    if (auto rest = strip_prefix(path, *home)) return "~/" + printable(*rest);
  }
  return printable(path);
}

std::string project_name(const TargetDir& target) {
  auto name = file_name(components(target.path));
  // Kinds that have their own naming return inside the switch; those that break out are named
  // after the owning project.
  switch (target.kind) {
    case TargetKind::Cache:
      if (auto label = cache_names::cache_label(target.path)) return *label;
      if (!name) return "cache";
      return std::string(*name);
    case TargetKind::Toolchain:
      return toolchains::label(target.path);
    case TargetKind::Simulator:
      return simulators::label(target.path);
    case TargetKind::TmpTarget: {
      if (!name) return "unknown";
      constexpr std::string_view prefix = "cc-target-";
      // "cc-target-abc" is shown as "abc", while a name without the prefix is kept whole.
      if (name->size() > 9 && name->starts_with(prefix)) return std::string(name->substr(prefix.size()));
      return std::string(*name);
    }
    case TargetKind::Build:
      // A Poetry environment lies outside its project and is named after it.
      if (name && tool_caches::regenerates(target.path) == "re-installs")
        return std::string(tool_caches::poetry_project(*name));
      // clangd's index lies one folder deeper than other artifacts, in the project's ".cache".
      if (name && *name == "clangd" && has_parent(target.path) &&
          file_name(components(parent_of(target.path))) == PROJECT_CACHE_DIR)
        return owning_project(parent_of(target.path));
      break;
    case TargetKind::Target:
    case TargetKind::NodeModules:
      break;
  }
  return owning_project(target.path);
}

std::vector<std::string> display_names(const std::vector<TargetDir>& targets) {
  std::vector<std::string> names;
  names.reserve(targets.size());
  std::unordered_map<std::string, std::size_t> count;
  for (const TargetDir& t : targets) {
    names.push_back(project_name(t));
    ++count[names.back()];
  }
  // The colliding names are fixed before any is changed: renaming one target never makes
  // another one collide, and names that still collide afterwards stay as they are.
  const std::vector<std::string> first = names;
  auto home = home_dir();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::string& name = first[i];
    if (count[name] < 2) continue;
    const fs::path& path = targets[i].path;
    if (has_parent(path)) {
      fs::path parent = parent_of(path);
      auto parent_name = file_name(components(parent));
      if (parent_name && *parent_name == name && has_parent(parent)) {
        const fs::path grandparent = parent_of(parent);
        auto grand = file_name(components(grandparent));
        if (grand && is_valid_utf8(*grand)) {
          // The target lies directly in the folder it is named after, so the folder above goes in
          // front: "/x/one/app/target" becomes "one/app". Names that do not come from the parent
          // folder get a qualifier in brackets instead, such as "foo (red)".
          names[i] = std::string(*grand) + "/" + name;
          continue;
        }
      }
    }
    if (auto q = qualifier(path, name, home)) names[i] = name + " (" + *q + ")";
  }
  // Escaping waits until here because the comparison with folder names above needs the unchanged
  // bytes.
  for (std::string& n : names) n = printable(n);
  return names;
}

// Gives "now" when `elapsed` has no result, "today" for less than one whole day, and otherwise a
// count such as "3d ago".
std::string age_short(Timestamp time, Timestamp now) {
  auto age = elapsed(time, now);
  if (!age) return "now";
  std::uint64_t days = whole_days(*age);
  if (days == 0) return "today";
  return std::to_string(days) + "d ago";
}

}  // namespace druvo::app::names
