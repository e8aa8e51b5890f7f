// The parallel search of the scan roots for artifact folders. Workers share one last-in-first-out
// queue of folders still to list; each lists one folder, reports the confirmed artifacts in it
// and queues its other subfolders. Artifacts are never entered, symbolic links never followed,
// nothing inside a node_modules folder is looked at, and hidden, personal and system folders
// are left alone, so that a walk of a home folder stays where projects live. Nothing is
// measured here.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/scanner.h"

namespace druvo::discover_walk {

// Folder names that are never listed nor reported, at any depth.
inline constexpr std::array<std::string_view, 13> SKIPPED_DIRS = {
    "Library",  "Dropbox",  "Volumes",      "Music",        "Movies",       "Photos",           "System",
    "Pictures", "OneDrive", "Applications", "iCloud Drive", "Google Drive", "Mobile Documents",
};

// The hidden names the walk still looks at: the dotted artifact names, and two folders where
// agents keep working copies of projects.
inline constexpr std::array<std::string_view, 22> ADMITTED_HIDDEN = {
    ".next",       ".build",      ".gradle",     ".turbo",        ".svelte-kit", ".parcel-cache",
    ".nuxt",       ".angular",    ".mypy_cache", ".pytest_cache", ".ruff_cache", ".tox",
    ".nox",        ".zig-cache",  ".dart_tool",  ".stack-work",   ".elixir_ls",  ".venv",
    ".terraform",  ".godot",      ".claude",     ".worktrees",
};

// A folder still to list. Roots have depth 0; `root` is the index of the root it lies under.
struct WorkItem {
  std::filesystem::path dir;
  std::size_t depth = 0;
  std::size_t root = 0;
};

// The shared queue: items are taken from the end; `active` counts items taken and not finished.
struct Pending {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<WorkItem> queue;
  std::size_t active = 0;
};

// Walks `roots` on workers() threads down to `max_depth` levels below each root and returns the
// artifacts whose names are in `types`, those of an earlier root first.
std::vector<TargetDir> walk_roots(const std::vector<std::filesystem::path>& roots,
                                  const std::vector<std::string>& types, std::size_t max_depth);
// The same on exactly `threads` workers (at least one), for measuring the walk.
std::vector<TargetDir> walk_roots_on(std::size_t threads, const std::vector<std::filesystem::path>& roots,
                                     const std::vector<std::string>& types, std::size_t max_depth);

// Lists `dir` (at `depth`, under root `root`): appends its artifacts to `found` and returns the
// subfolders still to list, in listing order. A folder below a root whose listing shows it is a
// configured CMake or Meson build folder is itself the artifact: it is reported (for
// ANY_BUILD_TYPE) and nothing inside it is. A root is opened through a symbolic link; any
// deeper folder is not.
std::vector<WorkItem> read(const std::filesystem::path& dir, std::size_t depth, std::size_t root,
                           const std::vector<std::string>& types, std::size_t max_depth,
                           std::vector<TargetDir>& found);

// The next item to list; blocks while the queue is empty and work is in flight. Nothing once the
// whole tree has been listed.
std::optional<WorkItem> take(Pending& pending);

}  // namespace druvo::discover_walk
