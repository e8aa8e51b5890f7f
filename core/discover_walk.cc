#include "core/discover_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "core/fd.h"
#include "core/qos.h"
#include "core/rules.h"
#include "core/simulators.h"
#include "core/text.h"

namespace druvo::discover_walk {

namespace fs = std::filesystem;

namespace {

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool wanted(const std::vector<std::string>& types, std::string_view name) {
  return std::find(types.begin(), types.end(), name) != types.end();
}

// Calls `visit` (name, entry type) for each entry of the open folder `fd` but "." and "..", until
// the listing ends or fails. On Linux the entries come straight from getdents64: a directory
// stream would cost a status query and two descriptor calls more per folder, for nothing.
template <typename Visit>
void each_entry(int fd, Visit&& visit) {
#if defined(__linux__)
  struct Dirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
  };
  alignas(8) char buffer[32 * 1024];
  for (;;) {
    long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) return;  // the end, or an error: what was listed so far counts, as with readdir
    for (long at = 0; at < n;) {
      const auto* d = reinterpret_cast<const Dirent64*>(buffer + at);
      at += d->d_reclen;
      const char* raw = d->d_name;
      if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
      visit(raw, d->d_type);
    }
  }
#else
  int own = ::dup(fd);
  if (own < 0) return;
  DIR* dir = ::fdopendir(own);
  if (!dir) {
    ::close(own);
    return;
  }
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    visit(e->d_name, e->d_type);
  }
  ::closedir(dir);
#endif
}

struct Found {
  std::size_t root;
  TargetDir target;
};

void work(Pending& pending, std::mutex& results_mutex, std::vector<Found>& results,
          const std::vector<std::string>& types, std::size_t max_depth) {
  while (std::optional<WorkItem> item = take(pending)) {
    std::vector<TargetDir> found;
    std::vector<WorkItem> children = read(item->dir, item->depth, item->root, types, max_depth, found);
    if (!found.empty()) {
      std::lock_guard lock(results_mutex);
      for (TargetDir& t : found) results.push_back(Found{item->root, std::move(t)});
    }
    {
      std::lock_guard lock(pending.mutex);
      for (WorkItem& c : children) pending.queue.push_back(std::move(c));
      --pending.active;
    }
    pending.wake.notify_all();
  }
}

}  // namespace

std::optional<WorkItem> take(Pending& pending) {
  std::unique_lock lock(pending.mutex);
  pending.wake.wait(lock, [&] { return !pending.queue.empty() || pending.active == 0; });
  if (pending.queue.empty()) return std::nullopt;
  WorkItem item = std::move(pending.queue.back());
  pending.queue.pop_back();
  ++pending.active;
  return item;
}

std::vector<WorkItem> read(const fs::path& dir, std::size_t depth, std::size_t root,
                           const std::vector<std::string>& types, std::size_t max_depth,
                           std::vector<TargetDir>& found) {
  std::vector<WorkItem> children;
  // Nothing below this folder may be looked at, so it is not even listed.
  if (depth + 1 > max_depth) return children;
  // A configured root may be a link to where the projects live; anything deeper that turned
  // into a link since its parent was listed is refused by O_NOFOLLOW.
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth > 0 ? O_NOFOLLOW : 0);
  Fd fd(::open(dir.c_str(), flags));
  if (!fd.valid()) return children;
  const bool descend = depth + 1 < max_depth;
  const std::size_t found_before = found.size();
  rules::BuildFolderEvidence build_folder;
  each_entry(fd.get(), [&](const char* raw, unsigned char type) {
    build_folder.note(fd.get(), raw, type);
    // The listing says what each entry is; only a file system that does not tell costs a stat,
    // and that stat never follows a link.
    bool directory = type == DT_DIR;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      directory = ::fstatat(fd.get(), raw, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (!directory) return;

    fs::path path = dir / raw;
    std::string name = utf8_lossy(raw);
    if (name == "DeviceFS" && simulators::is_device_fs(path)) return;
    if (name.starts_with('.') && !among(ADMITTED_HIDDEN, name)) return;
    if (among(SKIPPED_DIRS, name)) return;
    std::optional<TargetKind> kind = artifact_kind(name) ? rules::confirmed_kind(path, name) : std::nullopt;
    if (kind) {
      if (wanted(types, rules::walk_type(name, *kind))) {
        struct stat st {};
        Timestamp modified = ::fstatat(fd.get(), raw, &st, AT_SYMLINK_NOFOLLOW) == 0 ? Timestamp::from(st.st_mtim)
                                                                                     : Timestamp::epoch();
        found.push_back(TargetDir{std::move(path), modified, 0, *kind});
      }
      return;
    }
    // Whatever lies inside node_modules belongs to an installed package, even where the folder
    // itself is no project's (a global npm prefix such as /usr/lib/node_modules).
    if (name == "node_modules") return;
    if (descend) children.push_back(WorkItem{std::move(path), depth + 1, root});
  });
  // A root is where the user asked to look, never itself an artifact.
  if (depth > 0 && build_folder.confirms(fd.get())) {
    found.erase(found.begin() + static_cast<std::ptrdiff_t>(found_before), found.end());
    children.clear();
    if (wanted(types, ANY_BUILD_TYPE)) {
      struct stat st {};
      Timestamp modified = ::fstat(fd.get(), &st) == 0 ? Timestamp::from(st.st_mtim) : Timestamp::epoch();
      found.push_back(TargetDir{dir, modified, 0, TargetKind::Build});
    }
  }
  return children;
}

std::vector<TargetDir> walk_roots_on(std::size_t threads, const std::vector<fs::path>& roots,
                                     const std::vector<std::string>& types, std::size_t max_depth) {
  Pending pending;
  for (std::size_t i = 0; i < roots.size(); ++i) pending.queue.push_back(WorkItem{roots[i], 0, i});
  std::mutex results_mutex;
  std::vector<Found> results;

  std::vector<std::thread> pool;
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
    try {
      pool.emplace_back(work, std::ref(pending), std::ref(results_mutex), std::ref(results), std::cref(types),
                        max_depth);
    } catch (const std::system_error&) {
      break;  // the system refused another thread: the ones running share the work
    }
  }
  if (pool.empty()) work(pending, results_mutex, results, types, max_depth);
  for (std::thread& t : pool) t.join();

  std::stable_sort(results.begin(), results.end(),
                   [](const Found& a, const Found& b) { return a.root < b.root; });
  std::vector<TargetDir> out;
  out.reserve(results.size());
  for (Found& f : results) out.push_back(std::move(f.target));
  return out;
}

std::vector<TargetDir> walk_roots(const std::vector<fs::path>& roots, const std::vector<std::string>& types,
                                  std::size_t max_depth) {
  return walk_roots_on(workers(), roots, types, max_depth);
}

}  // namespace druvo::discover_walk
