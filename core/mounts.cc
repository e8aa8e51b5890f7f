/*
 * Parses the kernel's mount list into a table and answers by path which mount lies at, below or
 * around a folder. Text is split into lines and lines into fields, which are decoded into entries;
 * two indexes, by mount point and by last name, are built once all entries are in. Table lookups
 * compare text only, so their paths must already be resolved. The process shares one table behind
 * a mutex, and the functions that name a mount look it up there.
 */
#include "core/mounts.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <mutex>
#include <vector>

#include "core/fd.h"

namespace druvo::mounts {

namespace {

// Decodes the kernel's octal escapes of space, tab, newline and backslash.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      auto octal = [](char c) { return c >= '0' && c <= '7'; };
      if (octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
        // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space. Together with the loop's own step,
        // adding 3 passes the whole escape, so a decoded backslash never starts another one.
        out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// The views point into the line's text and are valid only as long as it is. Runs of spaces give no
// empty fields.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

}  // namespace

std::optional<MountInfo> parse_mountinfo_line(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  std::vector<std::string_view> f = fields_of(line);
  // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source.
  if (f.size() < 9) return std::nullopt;
  std::size_t dash = 6;
  while (dash < f.size() && f[dash] != "-") ++dash;
  // Covers a missing separator too, as the search then ends at f.size(). With one optional field
  // the separator is at 7, the type at 8 and the source at 9.
  if (dash + 2 >= f.size()) return std::nullopt;
  return MountInfo{unescape(f[3]), unescape(f[4]), unescape(f[dash + 1]), unescape(f[dash + 2])};
}

bool is_remote_or_fuse(std::string_view fs_type) {
  static constexpr std::array<std::string_view, 21> REMOTE = {
      "nfs",    "nfs4",  "cifs",   "smb3",      "smbfs",  "fuse",    "fuseblk", "9p",    "ceph",   "glusterfs", "afs",
      "davfs",  "lustre", "ncpfs", "coda",      "orangefs", "pvfs2", "beegfs",  "gpfs",  "sshfs",  "ocfs2_dlmfs"};
  // Every FUSE file system ("fuse.sshfs", "fuse.bindfs", "fuse.rclone") answers from its daemon.
  if (fs_type.starts_with("fuse.")) return true;
  return std::find(REMOTE.begin(), REMOTE.end(), fs_type) != REMOTE.end();
}

MountTable MountTable::parse(std::string_view text) {
  MountTable t;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (std::optional<MountInfo> m = parse_mountinfo_line(line)) t.mounts_.push_back(std::move(*m));
  }
  for (std::size_t i = 0; i < t.mounts_.size(); ++i) {
    const std::string& point = t.mounts_[i].mount_point;
    // The last line for a mount point is the mount on top, the one a path reaches.
    t.top_[point] = i;
    t.names_.insert(std::filesystem::path(point).filename().native());
  }
  return t;
}

namespace {

// The whole of an open file from its start; nothing when it cannot be read.
std::optional<std::string> read_from_start(int fd) {
  // The shared table reads the same open file again after a change, and the previous read left the
  // offset at the end.
  if (::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
  std::string text;
  char buffer[16 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Text read so far is dropped: a table cut short would pass for a whole one.
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

MountTable MountTable::read(const std::filesystem::path& mountinfo) {
  Fd fd(::open(mountinfo.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return {};
  std::optional<std::string> text = read_from_start(fd.get());
  return text ? parse(*text) : MountTable();
}

const MountInfo* MountTable::at(std::string_view real_path) const {
  auto it = top_.find(std::string(real_path));
  return it == top_.end() ? nullptr : &mounts_[it->second];
}

std::vector<const MountInfo*> MountTable::below(std::string_view real_dir) const {
  std::string prefix(real_dir);
  // Ending the prefix in a slash keeps "/home/meadow" from counting as below "/home/me"; the
  // root's own slash is not doubled.
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  std::vector<const MountInfo*> out;
  for (std::size_t i = 0; i < mounts_.size(); ++i) {
    const std::string& point = mounts_[i].mount_point;
    if (point.size() > prefix.size() && point.starts_with(prefix) && top_.at(point) == i) out.push_back(&mounts_[i]);
  }
  return out;
}

const MountInfo* MountTable::remote_holding(std::string_view real_path) const {
  std::string p(real_path);
  for (;;) {
    // From /home/me the climb goes to /home and then to the empty rest, looked up as "/". A local
    // mount on the way does not end it, so a local disk mounted inside a remote folder still
    // yields the remote mount.
    if (const MountInfo* m = at(p.empty() ? "/" : p); m && is_remote_or_fuse(m->fs_type)) return m;
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos || p.empty()) return nullptr;
    p.resize(slash);
  }
}

std::shared_ptr<const MountTable> system_table() {
  // One table for the process: mountinfo changes rarely, and the kernel flags the open file
  // (POLLPRI) when it does, so the text is parsed again only then.
  static std::mutex mutex;
  static Fd file;
  static std::shared_ptr<const MountTable> table;
  std::lock_guard lock(mutex);
  if (!file.valid()) file.reset(::open(DEFAULT_MOUNTINFO, O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return table ? table : (table = std::make_shared<const MountTable>());
  struct pollfd p {file.get(), POLLPRI, 0};
  // The zero timeout makes this a question, not a wait. It comes before the read, so a change
  // landing in between is flagged at the next call.
  bool changed = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
  if (table && !changed) return table;
  std::optional<std::string> text = read_from_start(file.get());
  // A new table replaces the old one instead of changing it, so readers holding the old pointer
  // keep a consistent one.
  table = std::make_shared<const MountTable>(text ? MountTable::parse(*text) : MountTable());
  return table;
}

std::optional<MountInfo> mount_at(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  const MountInfo* m = system_table()->at(real.native());
  if (!m) return std::nullopt;
  return *m;
}

std::string describe(const std::filesystem::path& path) {
  std::optional<MountInfo> m = mount_at(path);
  if (!m) return "a mount point";
  std::string source = m->source;
  if (!m->root.empty() && m->root != "/") source += ":" + m->root;
  return "the mount point of " + source + " (" + m->fs_type + ")";
}

std::string refusal_text(const std::filesystem::path& path) {
  return "is " + describe(path) + "; nothing was removed";
}

}  // namespace druvo::mounts
