// The parallel search of the scan roots for artifact folders. Workers share one last-in-first-out
// queue of folders still to list; each lists one folder, reports the confirmed artifacts in it
// and queues its other subfolders. Artifacts are never entered, symbolic links never followed,
// nothing inside a node_modules folder is looked at, and hidden, personal and system folders
// are left alone, so that a walk of a home folder stays where projects live. Folders the user
// excluded and mount points below a root are never opened, listed nor looked into: they are
// known before a folder is queued, from the patterns and from the mount table, so a folder of
// 100,000 excluded subfolders costs nothing and a mount whose server is gone cannot stop the walk.
// Nothing is measured here.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/exclusions.h"
#include "core/fd.h"
#include "core/mounts.h"
#include "core/scanner.h"

namespace druvo::discover_walk {

// Folder names that are never listed nor reported, at any depth.
inline constexpr std::array<std::string_view, 13> SKIPPED_DIRS = {
    "Library",  "Dropbox",  "Volumes",      "Music",        "Movies",       "Photos",           "System",
    "Pictures", "OneDrive", "Applications", "iCloud Drive", "Google Drive", "Mobile Documents",
};

// The hidden names the walk still looks at: the dotted artifact names, and two folders where
// agents keep working copies of projects.
// A project's ".cache" is not among them: the walk only looks inside it for clangd's index
// (PROJECT_CACHE_DIR, core/rules.h).
inline constexpr std::array<std::string_view, 26> ADMITTED_HIDDEN = {
    ".next",       ".build",      ".gradle",     ".turbo",        ".svelte-kit", ".parcel-cache",
    ".nuxt",       ".angular",    ".mypy_cache", ".pytest_cache", ".ruff_cache", ".tox",
    ".nox",        ".zig-cache",  ".dart_tool",  ".stack-work",   ".elixir_ls",  ".venv",
    ".terraform",  ".godot",      ".claude",     ".worktrees",    ".ccls-cache", ".metals",
    ".bloop",      ".bsp",
};

// A folder still to list. Roots have depth 0; `root` is the index of the root it lies under.
// `parent`, when the walk could keep it open, is the folder listed before that holds `dir`: `dir`
// is then opened by its name relative to it rather than by its whole path.
struct WorkItem {
  std::filesystem::path dir;
  std::size_t depth = 0;
  std::size_t root = 0;
  std::shared_ptr<const Fd> parent;
};

// How many listed folders the walk keeps open at most, for their subfolders still waiting to be
// opened relative to them (each worker holds the one it lists besides).
inline constexpr int MAX_HELD_FOLDERS = 64;
// How many it keeps open now.
int held_folders();

// A folder below a root that the walk did not enter because a file system is mounted there.
struct NotSearched {
  std::filesystem::path path;
  std::string fs_type;
  friend bool operator==(const NotSearched&, const NotSearched&) = default;
};

// Where the walk must not go below its roots: folders excluded by `exclude_dirs` and mount
// points. Built once before the walk, from the patterns and the mount table; read by every worker
// without a lock. Each answer costs string work only, never a system call.
class Bounds {
 public:
  Bounds() = default;  // nothing excluded, no mount known
  // `roots` as the walk is given them; each is resolved once here. `exclusions` may be null.
  Bounds(const std::vector<std::filesystem::path>& roots, std::shared_ptr<const Exclusions> exclusions,
         const mounts::MountTable& table);

  // Whether root `root` is excluded itself or lies inside an excluded folder: it is not walked.
  bool root_excluded(std::size_t root) const;
  // The mount at `child`, a folder below root `root` (its path as the walk built it); nothing when
  // none is mounted there.
  const mounts::MountInfo* mount_at(const std::filesystem::path& child, std::size_t root) const;
  // Whether `child`, a folder below root `root` whose parent was not excluded, is excluded: as the
  // walk reached it, or as its real path (the root's real path and the rest, since the walk never
  // follows a link below a root).
  bool excluded(const std::filesystem::path& child, std::size_t root) const;

 private:
  struct Root {
    std::size_t prefix = 0;  // characters of a walked path before its part relative to the root
    std::string real;        // the root's real path when it differs from the root as given
    bool excluded = false;
    std::unordered_map<std::string, mounts::MountInfo> mounts;  // by path relative to the root
  };
  std::string_view relative(const std::filesystem::path& child, const Root& r) const;
  std::string real_of(const std::filesystem::path& child, const Root& r) const;

  std::shared_ptr<const Exclusions> exclusions_;
  std::vector<Root> roots_;
};

// What the walk read of a found folder's own entry, a link at its end not followed: a folder on
// `device`, and whether a mount begins there (as the kernel tells it). The checks of the folder
// that follow at once take it instead of reading it again.
struct EntryStatus {
  std::uint64_t device = 0;
  bool mount_root = false;
};

// What listing one folder gave.
struct Listing {
  std::vector<TargetDir> found;
  // Indexed like `found`: the status read of each, where one was (nothing on kernels that do
  // not tell mount roots, and for folders reported by name alone).
  std::vector<std::optional<EntryStatus>> status;
  std::vector<NotSearched> not_searched;
  // What the guards ask of the listed folder itself, known once every entry was listed: whether
  // it holds an entry named like the keep marker, and one named `.git`. Nothing when the listing
  // did not end (or the folder was not listed).
  struct Names {
    bool keep_marker = false;
    bool git_entry = false;
  };
  std::optional<Names> listed;
};

// The shared queue: items are taken from the end; `active` counts items taken and not finished.
struct Pending {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<WorkItem> queue;
  std::size_t active = 0;
};

// Walks `roots` on workers() threads down to `max_depth` levels below each root and returns the
// artifacts whose names are in `types`, those of an earlier root first. Nothing within `bounds`
// is entered; the mounts met are added to `not_searched` when given.
std::vector<TargetDir> walk_roots(const std::vector<std::filesystem::path>& roots,
                                  const std::vector<std::string>& types, std::size_t max_depth,
                                  const Bounds& bounds = {}, std::vector<NotSearched>* not_searched = nullptr);
// The same on exactly `threads` workers (at least one), for measuring the walk.
std::vector<TargetDir> walk_roots_on(std::size_t threads, const std::vector<std::filesystem::path>& roots,
                                     const std::vector<std::string>& types, std::size_t max_depth,
                                     const Bounds& bounds = {}, std::vector<NotSearched>* not_searched = nullptr);

// The roots of `roots` the walk starts from: those `bounds` does not exclude, as work items.
std::vector<WorkItem> start_items(const std::vector<std::filesystem::path>& roots, const Bounds& bounds);

// Lists `item`'s folder: appends its artifacts to `out.found` and returns the subfolders still to
// list, in listing order. A folder below a root whose listing shows it is a configured CMake or
// Meson build folder is itself the artifact: it is reported (for ANY_BUILD_TYPE) and nothing
// inside it is. A root is opened through a symbolic link; any deeper folder is not.
//
// A subfolder `bounds` excludes is passed over as if it were not there. A subfolder where a file
// system is mounted is never opened: a remote or FUSE one is only added to `out.not_searched`
// (not even its status is read: its server may never answer); another one named like an artifact
// is reported as found, by its name alone, for the guards to keep back as a mount point, and one
// named otherwise is added to `out.not_searched`.
std::vector<WorkItem> read(const WorkItem& item, const std::vector<std::string>& types, std::size_t max_depth,
                           const Bounds& bounds, Listing& out);

// The next item to list; blocks while the queue is empty and work is in flight. Nothing once the
// whole tree has been listed.
std::optional<WorkItem> take(Pending& pending);

}  // namespace druvo::discover_walk
