#include "core/discover_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "core/fd.h"
#include "core/keep_guard.h"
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
// the listing ends or fails; answers whether it ended (every entry was visited). On Linux the entries come straight from getdents64: a directory
// stream would cost a status query and two descriptor calls more per folder, for nothing.
template <typename Visit>
bool each_entry(int fd, Visit&& visit) {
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
    if (n <= 0) return n == 0;  // the end, or an error: what was listed so far counts, as with readdir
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
  if (own < 0) return false;
  DIR* dir = ::fdopendir(own);
  if (!dir) {
    ::close(own);
    return false;
  }
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (!e) break;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    visit(e->d_name, e->d_type);
  }
  bool ended = errno == 0;
  ::closedir(dir);
  return ended;
#endif
}

struct Found {
  std::size_t root;
  TargetDir target;
};

std::atomic<int> held{0};

// Keeps `fd` open for the subfolders of its folder, within MAX_HELD_FOLDERS; nothing (and `fd`
// left as it is) past that. The descriptor closes when the last subfolder holding it lets go.
std::shared_ptr<const Fd> hold(Fd& fd) {
  if (held.fetch_add(1) >= MAX_HELD_FOLDERS) {
    held.fetch_sub(1);
    return nullptr;
  }
  return std::shared_ptr<const Fd>(new Fd(std::move(fd)), [](const Fd* f) {
    delete f;
    held.fetch_sub(1);
  });
}

void work(Pending& pending, std::mutex& results_mutex, std::vector<Found>& results,
          std::vector<NotSearched>& not_searched, const std::vector<std::string>& types, std::size_t max_depth,
          const Bounds& bounds) {
  while (std::optional<WorkItem> item = take(pending)) {
    Listing listing;
    std::vector<WorkItem> children = read(*item, types, max_depth, bounds, listing);
    if (!listing.found.empty() || !listing.not_searched.empty()) {
      std::lock_guard lock(results_mutex);
      for (TargetDir& t : listing.found) results.push_back(Found{item->root, std::move(t)});
      for (NotSearched& n : listing.not_searched) not_searched.push_back(std::move(n));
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

Bounds::Bounds(const std::vector<fs::path>& roots, std::shared_ptr<const Exclusions> exclusions,
               const mounts::MountTable& table)
    : exclusions_(std::move(exclusions)) {
  if (exclusions_ && exclusions_->empty()) exclusions_.reset();
  for (const fs::path& root : roots) {
    Root r;
    r.prefix = root.native().size() + (root.native().ends_with('/') ? 0 : 1);
    std::error_code ec;
    fs::path real = fs::canonical(root, ec);
    if (ec) real = root;
    if (real.native() != root.native()) r.real = real.native();
    r.excluded = exclusions_ && (exclusions_->excludes(root) || exclusions_->excludes(real));
    std::string_view base = real.native();
    std::size_t skip = base.size() + (base.ends_with('/') ? 0 : 1);
    for (const mounts::MountInfo* m : table.below(base)) r.mounts.emplace(m->mount_point.substr(skip), *m);
    roots_.push_back(std::move(r));
  }
}

bool Bounds::root_excluded(std::size_t root) const { return root < roots_.size() && roots_[root].excluded; }

std::string_view Bounds::relative(const fs::path& child, const Root& r) const {
  std::string_view p = child.native();
  return r.prefix <= p.size() ? p.substr(r.prefix) : std::string_view();
}

std::string Bounds::real_of(const fs::path& child, const Root& r) const {
  std::string real = r.real;
  if (!real.ends_with('/')) real.push_back('/');
  real.append(relative(child, r));
  return real;
}

const mounts::MountInfo* Bounds::mount_at(const fs::path& child, std::size_t root) const {
  if (root >= roots_.size() || roots_[root].mounts.empty()) return nullptr;
  const Root& r = roots_[root];
  auto it = r.mounts.find(std::string(relative(child, r)));
  return it == r.mounts.end() ? nullptr : &it->second;
}

bool Bounds::excluded(const fs::path& child, std::size_t root) const {
  if (!exclusions_) return false;
  if (exclusions_->matches(child)) return true;
  if (root >= roots_.size() || roots_[root].real.empty()) return false;
  return exclusions_->matches(fs::path(real_of(child, roots_[root])));
}

int held_folders() { return held.load(); }

std::optional<WorkItem> take(Pending& pending) {
  std::unique_lock lock(pending.mutex);
  pending.wake.wait(lock, [&] { return !pending.queue.empty() || pending.active == 0; });
  if (pending.queue.empty()) return std::nullopt;
  WorkItem item = std::move(pending.queue.back());
  pending.queue.pop_back();
  ++pending.active;
  return item;
}

std::vector<WorkItem> start_items(const std::vector<fs::path>& roots, const Bounds& bounds) {
  std::vector<WorkItem> items;
  for (std::size_t i = 0; i < roots.size(); ++i)
    if (!bounds.root_excluded(i)) items.push_back(WorkItem{roots[i], 0, i});
  return items;
}

// The modification time of the entry `name` of the open folder `dir_fd` (a link not followed; the
// epoch when it cannot be read). Where one query tells it, `status` receives what the checks of a
// found folder ask next: its device and whether a mount begins there.
Timestamp own_time(int dir_fd, const char* name, std::optional<EntryStatus>& status) {
#if defined(__linux__)
  struct statx sx;
  if (::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MTIME, &sx) == 0 &&
      (sx.stx_mask & (STATX_TYPE | STATX_MTIME)) == (STATX_TYPE | STATX_MTIME)) {
    if (S_ISDIR(sx.stx_mode) && mounts::kernel_tells_mount_roots(sx.stx_attributes_mask))
      status = EntryStatus{::makedev(sx.stx_dev_major, sx.stx_dev_minor), (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0};
    return Timestamp{sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  }
#endif
  struct stat st {};
  return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? Timestamp::from(st.st_mtim) : Timestamp::epoch();
}

// A language server's index inside a project's ".cache" (`cache`, an entry of the folder open as
// `dir_fd`): reported when its evidence is there, and nothing else in that folder is looked at.
// Neither folder may be a link, a mount or excluded.
void look_for_index(int dir_fd, const fs::path& cache, unsigned char type, const WorkItem& item, bool wanted_type,
                    const Bounds& bounds, std::vector<TargetDir>& found) {
  if (!wanted_type || bounds.mount_at(cache, item.root) || bounds.excluded(cache, item.root)) return;
  if (type == DT_UNKNOWN) {
    struct stat st {};
    if (::fstatat(dir_fd, cache.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return;
  }
  fs::path index = cache / "clangd";
  if (bounds.mount_at(index, item.root) || bounds.excluded(index, item.root)) return;
  if (rules::confirmed_kind(index, "clangd") != TargetKind::Build) return;
  std::string rel = cache.filename().native() + "/clangd";
  struct stat st {};
  Timestamp modified = ::fstatat(dir_fd, rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? Timestamp::from(st.st_mtim)
                                                                                   : Timestamp::epoch();
  found.push_back(TargetDir{std::move(index), modified, 0, TargetKind::Build});
}

std::vector<WorkItem> read(const WorkItem& item, const std::vector<std::string>& types, std::size_t max_depth,
                           const Bounds& bounds, Listing& out) {
  const fs::path& dir = item.dir;
  const std::size_t depth = item.depth, root = item.root;
  std::vector<TargetDir>& found = out.found;
  std::vector<WorkItem> children;
  // Nothing below this folder may be looked at, so it is not even listed.
  if (depth + 1 > max_depth) return children;
  // A configured root may be a link to where the projects live; anything deeper that turned
  // into a link since its parent was listed is refused by O_NOFOLLOW.
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth > 0 ? O_NOFOLLOW : 0);
  Fd fd;
  std::size_t slash = dir.native().rfind('/');
  if (item.parent && depth > 0 && slash != std::string::npos && slash + 1 < dir.native().size()) {
    // Its last name within the folder listed before: the kernel resolves one name, and no link
    // on the way there can have been put in since.
    fd.reset(::openat(item.parent->get(), dir.c_str() + slash + 1, flags));
  } else {
    fd.reset(::open(dir.c_str(), flags));
  }
  if (!fd.valid()) return children;
  const bool descend = depth + 1 < max_depth;
  const std::size_t found_before = found.size();
  const std::size_t not_searched_before = out.not_searched.size();
  rules::BuildFolderEvidence build_folder;
  std::vector<std::pair<std::size_t, EntryStatus>> seen;  // (index in `found`, its status)
  bool keep_marker = false, git_entry = false;
  bool complete = each_entry(fd.get(), [&](const char* raw, unsigned char type) {
    build_folder.note(fd.get(), raw, type);
    if (raw[0] == '.') {
      if (std::strcmp(raw, KEEP_MARKER) == 0) keep_marker = true;
      if (std::strcmp(raw, ".git") == 0) git_entry = true;
    }
    if (type != DT_DIR && type != DT_UNKNOWN) return;
    fs::path path = dir / raw;
    std::string name = utf8_lossy(raw);
    if (name == PROJECT_CACHE_DIR) {
      if (descend) look_for_index(fd.get(), path, type, item, wanted(types, "clangd"), bounds, found);
      return;
    }
    if (name.starts_with('.') && !among(ADMITTED_HIDDEN, name)) return;
    if (among(SKIPPED_DIRS, name)) return;
    // A mount is known by its path alone: its status is never read, since a remote file system
    // whose server is gone answers no question, however small.
    if (const mounts::MountInfo* mount = bounds.mount_at(path, root)) {
      if (bounds.excluded(path, root)) return;  // left out without a word, as any excluded folder
      std::optional<TargetKind> kind = artifact_kind(name);
      if (kind && !mounts::is_remote_or_fuse(mount->fs_type)) {
        if (wanted(types, rules::walk_type(name, *kind)))
          found.push_back(TargetDir{std::move(path), Timestamp::epoch(), 0, *kind});
      } else {
        out.not_searched.push_back(NotSearched{std::move(path), mount->fs_type});
      }
      return;
    }
    // The listing says what each entry is; only a file system that does not tell costs a stat,
    // and that stat never follows a link.
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(fd.get(), raw, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return;
    }
    if (name == "DeviceFS" && simulators::is_device_fs(path)) return;
    // The user asked for it to be left alone: nothing inside is looked at.
    if (bounds.excluded(path, root)) return;
    std::optional<TargetKind> kind = artifact_kind(name) ? rules::confirmed_kind(path, name, fd.get()) : std::nullopt;
    if (kind) {
      if (wanted(types, rules::walk_type(name, *kind))) {
        std::optional<EntryStatus> status;
        Timestamp modified = own_time(fd.get(), raw, status);
        if (status) seen.emplace_back(found.size(), *status);
        found.push_back(TargetDir{std::move(path), modified, 0, *kind});
      }
      return;
    }
    // Whatever lies inside node_modules belongs to an installed package, even where the folder
    // itself is no project's (a global npm prefix such as /usr/lib/node_modules).
    if (name == "node_modules") return;
    if (descend) children.push_back(WorkItem{std::move(path), depth + 1, root});
  });
  if (complete) out.listed = Listing::Names{keep_marker, git_entry};
  out.status.resize(found.size());
  for (auto& [i, status] : seen) out.status[i] = status;
  // A root is where the user asked to look, never itself an artifact.
  if (depth > 0 && build_folder.confirms(fd.get())) {
    found.erase(found.begin() + static_cast<std::ptrdiff_t>(found_before), found.end());
    seen.clear();
    out.not_searched.erase(out.not_searched.begin() + static_cast<std::ptrdiff_t>(not_searched_before),
                           out.not_searched.end());
    children.clear();
    if (wanted(types, ANY_BUILD_TYPE)) {
      struct stat st {};
      Timestamp modified = ::fstat(fd.get(), &st) == 0 ? Timestamp::from(st.st_mtim) : Timestamp::epoch();
      found.push_back(TargetDir{dir, modified, 0, TargetKind::Build});
    }
  }
  // The subfolders waiting are opened relative to this folder while it can be kept open.
  if (!children.empty())
    if (std::shared_ptr<const Fd> kept = hold(fd))
      for (WorkItem& c : children) c.parent = kept;
  return children;
}

std::vector<TargetDir> walk_roots_on(std::size_t threads, const std::vector<fs::path>& roots,
                                     const std::vector<std::string>& types, std::size_t max_depth,
                                     const Bounds& bounds, std::vector<NotSearched>* not_searched) {
  Pending pending;
  pending.queue = start_items(roots, bounds);
  std::mutex results_mutex;
  std::vector<Found> results;
  std::vector<NotSearched> skipped;

  std::vector<std::thread> pool;
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
    try {
      pool.emplace_back(work, std::ref(pending), std::ref(results_mutex), std::ref(results), std::ref(skipped),
                        std::cref(types), max_depth, std::cref(bounds));
    } catch (const std::system_error&) {
      break;  // the system refused another thread: the ones running share the work
    }
  }
  if (pool.empty()) work(pending, results_mutex, results, skipped, types, max_depth, bounds);
  for (std::thread& t : pool) t.join();

  std::stable_sort(results.begin(), results.end(),
                   [](const Found& a, const Found& b) { return a.root < b.root; });
  std::vector<TargetDir> out;
  out.reserve(results.size());
  for (Found& f : results) out.push_back(std::move(f.target));
  if (not_searched) {
    std::sort(skipped.begin(), skipped.end(), [](const NotSearched& a, const NotSearched& b) { return a.path < b.path; });
    for (NotSearched& n : skipped) not_searched->push_back(std::move(n));
  }
  return out;
}

std::vector<TargetDir> walk_roots(const std::vector<fs::path>& roots, const std::vector<std::string>& types,
                                  std::size_t max_depth, const Bounds& bounds, std::vector<NotSearched>* not_searched) {
  return walk_roots_on(workers(), roots, types, max_depth, bounds, not_searched);
}

}  // namespace druvo::discover_walk
