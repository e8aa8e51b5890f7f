#include "core/dir_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/bulk.h"
#include "core/fd.h"
#include "core/mounts.h"

namespace druvo {

namespace {

std::optional<Timestamp> mtime_of(const struct stat& st) {
#if defined(__APPLE__)
  return bulk::timestamp(st.st_mtimespec.tv_sec, static_cast<std::uint64_t>(st.st_mtimespec.tv_nsec));
#else
  return bulk::timestamp(st.st_mtim.tv_sec, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
#endif
}

bool is_dot_or_dotdot(const char* n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

// A directory stream that owns its descriptor.
class Dir {
 public:
  explicit Dir(int fd) : dir_(fd >= 0 ? ::fdopendir(fd) : nullptr) {
    if (!dir_ && fd >= 0) ::close(fd);
  }
  ~Dir() {
    if (dir_) ::closedir(dir_);
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

}  // namespace

namespace sizes {

namespace {
// The portable reader of a folder opened already (a failure when `fd` is not valid).
Found read_opened(Fd fd, const std::filesystem::path& dir, const mounts::MountTable& table);
}  // namespace

Found read_dir_portable(const std::filesystem::path& dir, bool follow) {
  return read_dir_portable(dir, follow, *mounts::system_table());
}

Found read_dir_portable(const std::filesystem::path& dir, bool follow, const mounts::MountTable& table) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  return read_opened(Fd(::open(dir.c_str(), flags)), dir, table);
}

namespace {

Found read_opened(Fd fd, const std::filesystem::path& dir, const mounts::MountTable& table) {
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return Found::failure();
  Found found;
  found.modified = mtime_of(st);
  if (!found.modified) return Found::failure();
  const std::uint64_t dir_dev = static_cast<std::uint64_t>(st.st_dev);
  found.device = dir_dev;
  Dir stream(fd.release());
  if (!stream.get()) return Found::failure();
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(stream.get());
    if (!e) {
      if (errno != 0) return Found::failure();
      return found;
    }
    if (is_dot_or_dotdot(e->d_name)) continue;
    note_entry(found, dir, e->d_name);
    // As the fast reader does: a folder where something is mounted is passed over by its name and
    // place, before its status is asked (a remote mount's server may never answer).
    if ((e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) &&
        mounts::table_says_mount_root(table, ::dirfd(stream.get()), e->d_name))
      continue;
    if (::fstatat(::dirfd(stream.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Found::failure();
    // What is mounted inside a target is not removed with it, so it is not counted.
    if (S_ISDIR(st.st_mode) &&
        mounts::is_mount_root_at(::dirfd(stream.get()), e->d_name, dir_dev, static_cast<std::uint64_t>(st.st_dev)))
      continue;
    auto time = mtime_of(st);
    if (!time) return Found::failure();
    keep_newest(found.modified, time);
    if (S_ISDIR(st.st_mode)) {
      found.subdirs.push_back(join_name(dir, e->d_name, std::strlen(e->d_name)));
      continue;
    }
    if (S_ISLNK(st.st_mode)) continue;
    if (S_ISREG(st.st_mode)) keep_newest(found.content_modified, time);
    std::uint64_t bytes = allocated_bytes(static_cast<std::uint64_t>(st.st_blocks));
    if (st.st_nlink > 1)
      found.linked.push_back({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), bytes,
                              static_cast<std::uint64_t>(st.st_nlink)});
    else
      found.bytes = sat_add(found.bytes, bytes);
  }
}

}  // namespace

Found read_dir(const std::filesystem::path& dir, bool follow) {
  return read_dir(dir, follow, *mounts::system_table());
}

Found read_dir(const std::filesystem::path& dir, bool follow, const mounts::MountTable& table) {
  return read_dir(dir, follow, table, bulk::Known{});
}

Found read_dir(const std::filesystem::path& dir, bool follow, const mounts::MountTable& table,
               const bulk::Known& known) {
  if (auto fast = bulk::read_dir(dir, bulk::BUFFER_SIZE, table, known)) return std::move(*fast);
  // Below a parent held open, the portable reader opens the folder within it too: its path may
  // lead elsewhere by now. A folder that cannot be opened so (a link put in its place, or gone)
  // fails.
  const std::string& path = dir.native();
  std::size_t slash = path.rfind('/');
  if (known.parent >= 0 && slash != std::string::npos && slash + 1 < path.size())
    return read_opened(Fd(::openat(known.parent, path.c_str() + slash + 1, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)),
                       dir, table);
  return read_dir_portable(dir, follow, table);
}

}  // namespace sizes

namespace {

// One directory on the fallback's path from the root: its identity, to check the way back up,
// and the names of its sub-directories not yet visited.
struct Frame {
  dev_t dev;
  ino_t ino;
  std::vector<std::string> subdirs;
};

struct Tally {
  std::uint64_t bytes = 0;
  std::optional<Timestamp> newest;
  SeenLinks links;

  bool add(const struct stat& st) {
    auto time = mtime_of(st);
    if (!time) return false;
    std::uint64_t own = allocated_bytes(static_cast<std::uint64_t>(st.st_blocks));
    if (st.st_nlink > 1 && !S_ISDIR(st.st_mode))
      own = links.add({{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), own,
                         static_cast<std::uint64_t>(st.st_nlink)}});
    bytes = sat_add(bytes, own);
    keep_newest(newest, time);
    return true;
  }
};

// Counts every entry of the open directory `fd` and notes its sub-directories in `frame`.
bool list_into(int fd, Frame& frame, Tally& tally) {
  const std::uint64_t dir_dev = static_cast<std::uint64_t>(frame.dev);
  Dir stream(::dup(fd));
  if (!stream.get()) return false;
  // A duplicated descriptor shares its position; start from the beginning whatever came before.
  ::rewinddir(stream.get());
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(stream.get());
    if (!e) return errno == 0;
    if (is_dot_or_dotdot(e->d_name)) continue;
    struct stat st;
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(st.st_mode) && mounts::is_mount_root_at(fd, e->d_name, dir_dev, static_cast<std::uint64_t>(st.st_dev)))
      continue;
    if (!tally.add(st)) return false;
    if (S_ISDIR(st.st_mode)) frame.subdirs.emplace_back(e->d_name);
  }
}

}  // namespace

std::pair<std::uint64_t, std::optional<Timestamp>> dir_measurement_fallback(const std::filesystem::path& root) {
  Tally tally;
  auto partial = [&] { return std::pair<std::uint64_t, std::optional<Timestamp>>{tally.bytes, std::nullopt}; };

  Fd cur(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (cur.get() < 0) {
    // A root that is not a directory is measured as the single entry it is.
    struct stat st;
    if (errno != ENOTDIR || ::stat(root.c_str(), &st) != 0 || !tally.add(st)) return partial();
    return {tally.bytes, tally.newest};
  }
  struct stat st;
  if (::fstat(cur.get(), &st) != 0 || !tally.add(st)) return partial();

  // Descends with openat relative to the current directory and climbs back with "..", checking
  // that ".." is the directory we came from; one descriptor is open at a time and no path is
  // ever built, so a tree of any depth is measured without recursion.
  std::vector<Frame> path;
  path.push_back(Frame{st.st_dev, st.st_ino, {}});
  if (!list_into(cur.get(), path.back(), tally)) return partial();
  while (!path.empty()) {
    Frame& top = path.back();
    if (top.subdirs.empty()) {
      path.pop_back();
      if (path.empty()) break;
      int up = ::openat(cur.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      cur.reset(up);
      if (up < 0 || ::fstat(up, &st) != 0) return partial();
      if (st.st_dev != path.back().dev || st.st_ino != path.back().ino) return partial();  // moved away
      continue;
    }
    std::string name = std::move(top.subdirs.back());
    top.subdirs.pop_back();
    int down = ::openat(cur.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (down < 0) return partial();
    cur.reset(down);
    if (::fstat(down, &st) != 0) return partial();
    path.push_back(Frame{st.st_dev, st.st_ino, {}});
    if (!list_into(down, path.back(), tally)) return partial();
  }
  return {tally.bytes, tally.newest};
}

}  // namespace druvo
