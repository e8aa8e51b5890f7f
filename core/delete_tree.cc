#include "core/delete_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/fd.h"
#include "core/mounts.h"
#include "core/os_error.h"

namespace druvo {

namespace {

using delete_detail::DirEntry;
using delete_detail::DirReader;

// Never follows a link, fails on anything but a directory, never leaks into a child process.
constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A directory that still holds entries after it was emptied (a listing that missed entries
// removed under it, or a build still writing) is listed again this many times in all.
constexpr int MAX_PASSES = 3;

// A directory on the way down: who it is, where it sits, what is left to do in it.
struct Frame {
  Fd fd;                             // closed while the frame is beyond the descriptor bound
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::string name;                  // its name in the parent
  std::vector<std::string> subdirs;  // listed but not yet deleted
  bool listed = false;
  int passes = 0;
};

int open_dir_at(int dirfd, const char* name) {
  int fd;
  do {
    fd = ::openat(dirfd, name, DIR_FLAGS);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Gives the directory open as `dirfd` its owner's write permission when this user owns it and it
// lacks that permission: Go's module cache, Bazel's outputs and unpacked archives are made
// read-only on purpose. The change goes through the descriptor, so no link is followed. False
// when nothing was changed, with errno left as it was.
bool grant_owner_write(int dirfd) {
  const int saved = errno;
  struct stat st {};
  bool granted = ::fstat(dirfd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                 (st.st_mode & S_IWUSR) == 0 && ::fchmod(dirfd, (st.st_mode & 07777) | S_IWUSR) == 0;
  errno = saved;
  return granted;
}

// unlinkat in a directory of the target, retried once after `grant_owner_write` where the
// directory's permission refused it.
int unlink_inside(int dirfd, const char* name, int flags) {
  if (::unlinkat(dirfd, name, flags) == 0) return 0;
  if (errno != EACCES || !grant_owner_write(dirfd)) return -1;
  return ::unlinkat(dirfd, name, flags);
}

class TreeDeleter {
 public:
  TreeDeleter(const DeleteOptions& options) : options_(options) {
    max_open_ = std::max<std::size_t>(options.max_open_dirs, 1);
  }

  TreeDelete run(const std::filesystem::path& root);

 private:
  std::string list(Frame& frame);
  std::string descend(Frame& parent);
  std::string finish();
  std::string reopen_parent(std::size_t index);
  // Notes the folder at stack_[index], or its entry `child`, as where the delete failed, and
  // passes the error on.
  std::string at(std::string error, std::size_t index, std::string_view child = {});

  const DeleteOptions& options_;
  std::size_t max_open_ = 1;
  DirReader reader_;
  // The non-directory entries of the directory being listed: names back to back, NUL-ended.
  struct Listed {
    std::uint64_t ino;
    std::size_t offset;
  };
  std::string names_;
  std::vector<Listed> entries_;
  Fd root_parent_;
  std::uint64_t root_dev_ = 0;
  std::vector<Frame> stack_;
  std::size_t first_open_ = 0;  // the open frames are always stack_[first_open_..]
  std::filesystem::path failed_at_;  // relative to the root
};

TreeDelete TreeDeleter::run(const std::filesystem::path& root_path) {
  std::filesystem::path root = root_path;
  if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();  // "a/b/"
  std::string name = root.filename().string();
  if (name.empty() || name == "." || name == "..") return {os_error_text(EINVAL), false};

  // The only lookup by path: the folder that holds the target, as discovery named it.
  std::filesystem::path parent = root.parent_path();
  if (parent.empty()) parent = ".";
  if (options_.before_parent_open) options_.before_parent_open();
  int pfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (pfd < 0) {
    int err = errno;
    return {os_error_text(err), err == ENOENT || err == ENOTDIR};
  }
  root_parent_ = Fd(pfd);

  int rfd = open_dir_at(root_parent_.get(), name.c_str());
  if (rfd < 0) {
    int err = errno;
    return {os_error_text(err), err == ENOENT || err == ENOTDIR || err == ELOOP};
  }
  Frame top;
  top.fd = Fd(rfd);
  top.name = std::move(name);
  delete_detail::DirIdentity id;
  if (!delete_detail::identify(rfd, id)) return {os_error_text(errno), false};
  // Any folder of a link in the path above can have been swapped since the caller looked, and a
  // folder deleted and made again can have come back under the same inode number; only the whole
  // identity of what was opened tells whether it is still the folder meant.
  if (options_.root_id.known() && dir_id_of(rfd) != options_.root_id) return {ROOT_CHANGED, true};
  // A file system mounted at the target is not the target's to remove: emptying it would reach
  // wherever it comes from, and its mount point cannot be removed anyway.
  delete_detail::DirIdentity parent_id;
  if (id.mount_root) return {mounts::refusal_text(root), false};
  if (delete_detail::identify(root_parent_.get(), parent_id) && parent_id.dev != id.dev)
    return {std::string(OTHER_DEVICE) + "; nothing was removed", false};
  top.dev = root_dev_ = id.dev;
  top.ino = id.ino;
  stack_.push_back(std::move(top));

  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    std::string error;
    if (!frame.listed)
      error = list(frame);
    else if (!frame.subdirs.empty())
      error = descend(frame);
    else
      error = finish();
    if (!error.empty()) return {std::move(error), false, std::move(failed_at_)};
  }
  return {};
}

std::string TreeDeleter::at(std::string error, std::size_t index, std::string_view child) {
  failed_at_.clear();
  for (std::size_t i = 1; i <= index && i < stack_.size(); ++i) failed_at_ /= stack_[i].name;
  if (!child.empty()) failed_at_ /= child;
  return error;
}

// Unlinks every entry of the frame that is no directory and notes the directories for later.
// The whole listing is read before anything is unlinked, so that removing entries cannot make
// the listing skip others, and the entries go in inode order: files made together sit together
// in the inode table and on the disk, so their removals dirty fewer blocks and free (and discard)
// longer runs of blocks than in the listing's hash order. Directories wait until the listing is
// done, so no descriptor is held for a half-read one.
std::string TreeDeleter::list(Frame& frame) {
  const int fd = frame.fd.get();
  names_.clear();
  entries_.clear();
  for (;;) {
    long n = reader_.fill(fd);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOENT) break;  // the directory itself was removed meanwhile
      return at(os_error_text(errno), stack_.size() - 1);
    }
    if (n == 0) break;
    DirEntry entry;
    while (reader_.next(entry)) {
      if (entry.is_dir) {
        frame.subdirs.emplace_back(entry.name);
        continue;
      }
      entries_.push_back({entry.ino, names_.size()});
      names_.append(entry.name);
      names_.push_back('\0');
    }
  }
  std::sort(entries_.begin(), entries_.end(), [](const Listed& a, const Listed& b) { return a.ino < b.ino; });
  for (const Listed& e : entries_) {
    const char* name = names_.data() + e.offset;
    // A symbolic link is unlinked as the link; what it points to is never looked at.
    if (unlink_inside(fd, name, 0) == 0 || errno == ENOENT) continue;
    // The listing did not know the type, or the entry became a directory since.
    if (errno == EISDIR) {
      frame.subdirs.emplace_back(name);
      continue;
    }
    return at(os_error_text(errno), stack_.size() - 1, name);
  }
  frame.listed = true;
  return {};
}

// Opens the next directory of `parent` and pushes it.
std::string TreeDeleter::descend(Frame& parent) {
  std::string name = std::move(parent.subdirs.back());
  parent.subdirs.pop_back();
  const int pfd = parent.fd.get();

  // Whatever is mounted inside the target is not part of it, and is not even opened: a remote
  // mount's server may never answer. The mount table tells by the folder's place alone.
  if (mounts::table_says_mount_root(pfd, name.c_str())) return at(os_error_text(EBUSY), stack_.size() - 1, name);
  int fd = open_dir_at(pfd, name.c_str());
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) return {};
    // No longer a directory (for instance swapped for a symbolic link): remove the entry itself,
    // which for a link removes the link and nothing it points to.
    if (err == ELOOP || err == ENOTDIR) {
      if (unlink_inside(pfd, name.c_str(), 0) == 0 || errno == ENOENT) return {};
      return at(os_error_text(errno), stack_.size() - 1, name);
    }
    return at(os_error_text(err), stack_.size() - 1, name);
  }
  Frame child;
  child.fd = Fd(fd);
  delete_detail::DirIdentity id;
  if (!delete_detail::identify(fd, id)) return at(os_error_text(errno), stack_.size() - 1, name);
  // Whatever is mounted inside the target, another file system or a bind mount of a folder from
  // anywhere, is not part of it.
  if (id.mount_root) return at(os_error_text(EBUSY), stack_.size() - 1, name);
  if (id.dev != root_dev_) return at(OTHER_DEVICE, stack_.size() - 1, name);
  child.dev = id.dev;
  child.ino = id.ino;
  child.name = std::move(name);
  stack_.push_back(std::move(child));  // `parent` may dangle from here on

  if (stack_.size() - first_open_ > max_open_) {
    stack_[first_open_].fd.reset();
    ++first_open_;
  }
  if (options_.after_open) options_.after_open(stack_.size() - 1);
  return {};
}

// Removes the emptied directory on top of the stack from its parent and pops it.
std::string TreeDeleter::finish() {
  const std::size_t index = stack_.size() - 1;
  int parent_fd;
  if (index == 0) {
    parent_fd = root_parent_.get();
  } else {
    if (!stack_[index - 1].fd.valid()) {
      std::string error = reopen_parent(index);
      if (!error.empty()) return error;
    }
    parent_fd = stack_[index - 1].fd.get();
  }
  Frame& frame = stack_[index];
  // The folder that holds the target is not the target's: its permissions are never changed.
  int removed = index == 0 ? ::unlinkat(parent_fd, frame.name.c_str(), AT_REMOVEDIR)
                           : unlink_inside(parent_fd, frame.name.c_str(), AT_REMOVEDIR);
  if (removed != 0 && errno != ENOENT) {
    int err = errno;
    if ((err == ENOTEMPTY || err == EEXIST) && frame.passes + 1 < MAX_PASSES &&
        ::lseek(frame.fd.get(), 0, SEEK_SET) == 0) {
      ++frame.passes;
      frame.listed = false;
      return {};
    }
    return at(os_error_text(err), index);
  }
  stack_.pop_back();
  if (first_open_ > stack_.size()) first_open_ = stack_.size();
  return {};
}

// Re-opens the closed parent of stack_[index] through "..", and accepts it only if it is the
// directory that was opened on the way down; anything else means the child was moved elsewhere.
std::string TreeDeleter::reopen_parent(std::size_t index) {
  Frame& parent = stack_[index - 1];
  int fd = open_dir_at(stack_[index].fd.get(), "..");
  if (fd < 0) return at(os_error_text(errno), index - 1);
  Fd owned(fd);
  delete_detail::DirIdentity id;
  if (!delete_detail::identify(fd, id)) return at(os_error_text(errno), index - 1);
  if (id.dev != parent.dev || id.ino != parent.ino) return at(MOVED_DURING_DELETE, index);
  parent.fd = std::move(owned);
  first_open_ = index - 1;
  return {};
}

}  // namespace

TreeDelete delete_tree(const std::filesystem::path& root, const DeleteOptions& options) {
  return TreeDeleter(options).run(root);
}

}  // namespace druvo
