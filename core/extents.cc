#include "core/extents.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "core/qos.h"
#include "core/saturating.h"

namespace druvo {

namespace {

// 512-byte blocks at or above this count would overflow 64 bits of bytes.
constexpr std::uint64_t BLOCKS_LIMIT = std::uint64_t{1} << 55;

std::uint64_t allocated_bytes(const struct stat& st) {
  const auto blocks = static_cast<std::uint64_t>(st.st_blocks < 0 ? 0 : st.st_blocks);
  return blocks >= BLOCKS_LIMIT ? U64_MAX : blocks * 512;
}

bool is_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Reads one file's runs into `out`; false when none could be read.
bool read_runs(int dir_fd, const char* name, const struct stat& st, TargetExtents& out) {
  bool recorded = false;
  // Non-blocking so that a name swapped for a pipe since it was listed cannot hang the reader.
  int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    recorded = append_file_extents(fd, static_cast<std::uint64_t>(st.st_size), out);
    ::close(fd);
  }
  return recorded;
}

using FileId = std::pair<std::uint64_t, std::uint64_t>;  // (device, inode)

// Reads a regular file; a file with several names is read once, at its first name, and its
// other names here are only counted.
void read_file(int dir_fd, const char* name, const struct stat& st, TargetExtents& out,
               std::map<FileId, std::size_t>& linked) {
  if (st.st_nlink <= 1) {
    if (!read_runs(dir_fd, name, st, out)) out.unresolved = sat_add(out.unresolved, allocated_bytes(st));
    return;
  }
  FileId id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (auto it = linked.find(id); it != linked.end()) {
    ++out.linked[it->second].names;
    return;
  }
  LinkedExtents file;
  file.dev = id.first;
  file.ino = id.second;
  file.nlink = static_cast<std::uint64_t>(st.st_nlink);
  file.names = 1;
  file.first = out.extents.size();
  if (!read_runs(dir_fd, name, st, out)) {
    out.extents.resize(file.first);  // a partly read file keeps its runs only when some were read
    file.unresolved = allocated_bytes(st);
  }
  file.count = out.extents.size() - file.first;
  linked.emplace(id, out.linked.size());
  out.linked.push_back(file);
}

// Opens a directory below `dir_fd` without following a link, as a listing stream.
DIR* open_dir(int dir_fd, const char* name) {
  int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (!dir) ::close(fd);
  return dir;
}

}  // namespace

TargetExtents read_target(const std::filesystem::path& root) {
  apply_priority(Priority::Background);
  TargetExtents out;
  std::map<FileId, std::size_t> linked;  // position in `out.linked`
  // Depth first with one open stream per level, so every name is resolved relative to its own
  // directory and a link swapped in anywhere is never followed.
  std::vector<DIR*> stack;
  if (DIR* top = open_dir(AT_FDCWD, root.c_str())) stack.push_back(top);
  while (!stack.empty()) {
    DIR* dir = stack.back();
    const struct dirent* entry = ::readdir(dir);
    if (!entry) {
      ::closedir(dir);
      stack.pop_back();
      continue;
    }
    const char* name = entry->d_name;
    if (is_dot(name)) continue;
    const int dir_fd = ::dirfd(dir);
    if (entry->d_type == DT_DIR) {
      if (DIR* sub = open_dir(dir_fd, name)) stack.push_back(sub);
      continue;
    }
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    struct stat st;
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (DIR* sub = open_dir(dir_fd, name)) stack.push_back(sub);
    } else if (S_ISREG(st.st_mode) && st.st_size > 0) {
      read_file(dir_fd, name, st, out, linked);
    }
  }
  return out;
}

namespace {

// Where the names of one linked file lie across the targets being combined.
struct LinkedGroup {
  std::uint64_t nlink = 0;
  std::uint64_t names = 0;
  std::vector<std::uint32_t> holders;  // ascending: targets are visited in order
  std::uint32_t first_holder = 0;
  const LinkedExtents* file = nullptr;  // as the first holder read it
};

std::map<FileId, LinkedGroup> group_linked(const std::vector<TargetExtents>& targets) {
  std::map<FileId, LinkedGroup> groups;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    for (const LinkedExtents& f : targets[t].linked) {
      LinkedGroup& g = groups[{f.dev, f.ino}];
      const auto pos = static_cast<std::uint32_t>(t);
      if (!g.file) {
        g.file = &f;
        g.first_holder = pos;
      }
      g.nlink = std::max(g.nlink, f.nlink);
      g.names = sat_add(g.names, f.names);
      if (g.holders.empty() || g.holders.back() != pos) g.holders.push_back(pos);
    }
  }
  return groups;
}

}  // namespace

Attribution combine(const std::vector<TargetExtents>& targets) {
  Attribution result;
  result.exclusive.reserve(targets.size());
  for (const TargetExtents& t : targets) result.exclusive.push_back(t.unresolved);
  const auto outside = static_cast<std::uint32_t>(targets.size());
  std::map<std::vector<std::uint32_t>, std::uint64_t> shared;

  // Linked files: names outside every target pin the file; one whose extents could not be read
  // is placed by its names alone, once.
  std::vector<PhysicalRun> pinned;  // runs of files with names outside
  for (const auto& [id, g] : group_linked(targets)) {
    const bool elsewhere = g.names < g.nlink;
    const LinkedExtents& f = *g.file;
    if (f.unresolved > 0) {
      std::vector<std::uint32_t> members = g.holders;
      if (elsewhere) members.push_back(outside);
      if (members.size() == 1) {
        result.exclusive[members.front()] = sat_add(result.exclusive[members.front()], f.unresolved);
      } else {
        auto& bytes = shared[members];
        bytes = sat_add(bytes, f.unresolved);
      }
      continue;
    }
    if (!elsewhere) continue;
    const auto& runs = targets[g.first_holder].extents;
    for (std::uint64_t k = f.first; k < f.first + f.count && k < runs.size(); ++k) pinned.push_back(runs[k]);
  }

  // Every extent becomes a start and an end event; at one position ends come before starts, so
  // ranges that only touch never count as open together.
  struct Event {
    std::uint64_t position;
    bool start;
    std::uint32_t target;
    bool operator<(const Event& o) const {
      return std::tie(position, start, target) < std::tie(o.position, o.start, o.target);
    }
  };
  std::vector<Event> events;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    for (const auto& [offset, length] : targets[t].extents) {
      const std::uint64_t end = sat_add(offset, length);
      // An empty range (or one starting at the very last offset) covers no byte; its end event
      // would also sort before its start and unbalance the sweep.
      if (end == offset) continue;
      events.push_back({offset, true, static_cast<std::uint32_t>(t)});
      events.push_back({end, false, static_cast<std::uint32_t>(t)});
    }
  }
  for (const auto& [offset, length] : pinned) {
    const std::uint64_t end = sat_add(offset, length);
    if (end == offset) continue;
    events.push_back({offset, true, outside});
    events.push_back({end, false, outside});
  }
  if (events.empty()) {
    result.shared.assign(shared.begin(), shared.end());
    return result;
  }
  std::sort(events.begin(), events.end());

  std::map<std::uint32_t, std::uint32_t> open;  // target -> extents of it open here
  std::uint64_t previous = events.front().position;
  std::vector<std::uint32_t> members;
  for (const Event& e : events) {
    if (previous < e.position && !open.empty()) {
      const std::uint64_t gap = e.position - previous;
      if (open.size() == 1) {
        // "Outside" alone cannot happen (its runs are a holder's runs); dropped if it does.
        if (open.begin()->first != outside) {
          auto& bytes = result.exclusive[open.begin()->first];
          bytes = sat_add(bytes, gap);
        }
      } else {
        members.clear();
        for (const auto& kv : open) members.push_back(kv.first);
        auto& bytes = shared[members];
        bytes = sat_add(bytes, gap);
      }
    }
    if (e.start) {
      ++open[e.target];
    } else if (auto it = open.find(e.target); it != open.end() && --it->second == 0) {
      open.erase(it);
    }
    previous = std::max(previous, e.position);
  }
  result.shared.assign(shared.begin(), shared.end());
  return result;
}

}  // namespace druvo
