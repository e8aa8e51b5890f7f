/*
 * Creates folders, files and links below one root, or only counts them in a dry run. A TreeWriter
 * holds the root's descriptor, the noise, the counts and the first error; the Dir handles it gives
 * out do the work and report back to it through a plain pointer, so they must not outlive their
 * writer. Each operation first passes usable(), then counts and records the entry, and touches the
 * disk last, which is why a dry run yields the same figures as a real one. Threads each take a
 * fork() and are merged afterwards.
 */
#include "bench/tree_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bench/rng.h"
#include "core/os_error.h"

namespace druvo::bench {

namespace {

// Files are cut from this much noise; one buffer serves every file of every thread.
constexpr std::uint64_t NOISE_BYTES = 1 << 20;

// The same seed gives the same noise, so a tree can be made again byte for byte on the same kind
// of machine. The buffer's length is a multiple of 8, so the last copy ends exactly at its end.
std::shared_ptr<const std::string> make_noise(std::uint64_t seed) {
  auto noise = std::make_shared<std::string>(NOISE_BYTES, '\0');
  Rng rng(seed, 0x6E6F697365ULL);
  for (std::size_t i = 0; i < NOISE_BYTES; i += 8) {
    std::uint64_t v = rng.next();
    std::memcpy(noise->data() + i, &v, 8);
  }
  return noise;
}

// Where in the noise a file starts, so that files of the same size differ.
std::uint64_t noise_offset(std::string_view name, std::uint64_t size) {
  // Depends on the name and size alone, not on the folder: two files alike in both get the same
  // bytes. The result stays below NOISE_BYTES, as write_all() requires of its offset.
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  return (h ^ size) % NOISE_BYTES;
}

// A name the generator may create: one path component, never "." or "..".
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

void TreeStats::add(const TreeStats& other) {
  dirs += other.dirs;
  files += other.files;
  links += other.links;
  bytes += other.bytes;
}

// The source gives up its descriptor, or both destructors would close the same number, which might
// by then belong to another file.
Dir::Dir(Dir&& other) noexcept : writer_(other.writer_), fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

Dir& Dir::operator=(Dir&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    writer_ = other.writer_;
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

Dir::~Dir() {
  if (fd_ >= 0) ::close(fd_);
}

// Entries of the root get no leading slash: "a" in the root is "a", and "b" below it is "a/b".
std::string Dir::child(std::string_view name) const {
  return path_.empty() ? std::string(name) : path_ + "/" + std::string(name);
}

// The gate before every operation. A bad name is recorded as the writer's error, so it stops the
// whole run and not just this entry.
bool Dir::usable(std::string_view name) {
  if (writer_->failed()) return false;
  if (!plain_name(name)) {
    writer_->fail("refusing the entry name \"" + std::string(name) + "\" in " + (path_.empty() ? "." : path_));
    return false;
  }
  // A folder whose opening failed has no descriptor; only a dry run works without one.
  return writer_->root_fd_ < 0 || fd_ >= 0;
}

// Always returns a Dir. After a failure it has no descriptor, and the sticky error makes every
// call on it do nothing, so callers need not check each step.
Dir Dir::dir(std::string_view name) {
  if (!usable(name)) return Dir(writer_, -1, child(name));
  std::string path = child(name);
  writer_->stats_.dirs += 1;
  if (writer_->record_) writer_->listing_.push_back("d " + path);
  if (writer_->root_fd_ < 0) return Dir(writer_, -1, path);

  std::string n(name);
  // A folder that already exists is accepted here; the open below decides whether it really is
  // one.
  if (::mkdirat(fd_, n.c_str(), 0755) != 0 && errno != EEXIST) {
    writer_->fail(path, errno);
    return Dir(writer_, -1, path);
  }
  // O_NOFOLLOW: a symbolic link standing where the folder should be is never entered.
  int fd = ::openat(fd_, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, because building the message may change errno.
    int err = errno;
    if (err == ELOOP || err == ENOTDIR) {
      writer_->fail(path + " exists and is not a folder (symbolic links are never followed)");
    } else {
      writer_->fail(path, err);
    }
  }
  return Dir(writer_, fd, path);
}

Dir Dir::enter(std::string_view name) {
  std::string path = child(name);
  if (!usable(name) || writer_->root_fd_ < 0) return Dir(writer_, -1, path);
  int fd = ::openat(fd_, std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) writer_->fail(path, errno);
  return Dir(writer_, fd, path);
}

// O_EXCL makes the open fail on any existing entry, so replacing one takes an explicit unlink and
// a second try. Returns -1 after recording the error.
int Dir::create_file(std::string_view name) {
  std::string n(name);
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(fd_, n.c_str(), flags, 0644);
  if (fd < 0 && errno == EEXIST && writer_->replace_) {
    // Only in a folder the user let us write into: drop the old entry (a link is removed as a
    // link) and create a fresh file, so that no write lands in whatever the old entry named.
    if (::unlinkat(fd_, n.c_str(), 0) == 0) fd = ::openat(fd_, n.c_str(), flags, 0644);
  }
  if (fd < 0) writer_->fail(child(name), errno);
  return fd;
}

// A null `data` means noise, read from `offset` and wrapping at the buffer's end. For 2000 bytes
// from offset 1048000, the first chunk is the 576 bytes left in the buffer; the offset then wraps
// to 0 and the other 1424 follow. A short write just moves both positions on by what was written.
void Dir::write_all(int fd, std::string_view name, const char* data, std::uint64_t size, std::uint64_t offset) {
  std::uint64_t left = size;
  while (left > 0) {
    std::uint64_t chunk = left;
    if (data == nullptr) chunk = std::min<std::uint64_t>(left, NOISE_BYTES - offset);
    const char* from = data ? data + (size - left) : writer_->noise_->data() + offset;
    ssize_t n = ::write(fd, from, chunk);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and would repeat forever, so it is reported as EIO.
    if (n <= 0) {
      writer_->fail(child(name), n < 0 ? errno : EIO);
      return;
    }
    left -= static_cast<std::uint64_t>(n);
    if (data == nullptr) offset = (offset + static_cast<std::uint64_t>(n)) % NOISE_BYTES;
  }
}

void Dir::file(std::string_view name, std::uint64_t size) {
  if (!usable(name)) return;
  writer_->stats_.files += 1;
  writer_->stats_.bytes += size;
  if (writer_->record_) writer_->listing_.push_back("f " + child(name) + " " + std::to_string(size));
  if (writer_->root_fd_ < 0) return;
  int fd = create_file(name);
  if (fd < 0) return;
  write_all(fd, name, nullptr, size, noise_offset(name, size));
  ::close(fd);
}

void Dir::text(std::string_view name, std::string_view content) {
  if (!usable(name)) return;
  writer_->stats_.files += 1;
  writer_->stats_.bytes += content.size();
  if (writer_->record_) writer_->listing_.push_back("f " + child(name) + " " + std::to_string(content.size()));
  if (writer_->root_fd_ < 0) return;
  int fd = create_file(name);
  if (fd < 0) return;
  // Empty content may have a null data(), which write_all() would take for noise, but with size 0
  // its loop never runs.
  write_all(fd, name, content.data(), content.size(), 0);
  ::close(fd);
}

void Dir::link(std::string_view name, std::string_view target) {
  if (!usable(name)) return;
  writer_->stats_.links += 1;
  if (writer_->record_) writer_->listing_.push_back("l " + child(name) + " -> " + std::string(target));
  if (writer_->root_fd_ < 0) return;
  std::string n(name), t(target);
  int rc = ::symlinkat(t.c_str(), fd_, n.c_str());
  // As with files, an old entry is dropped only when the root already held something; unlinkat()
  // without flags does not remove a folder, so one of that name stays and is an error.
  if (rc != 0 && errno == EEXIST && writer_->replace_ && ::unlinkat(fd_, n.c_str(), 0) == 0) {
    rc = ::symlinkat(t.c_str(), fd_, n.c_str());
  }
  if (rc != 0) writer_->fail(child(name), errno);
}

Result<std::unique_ptr<TreeWriter>> TreeWriter::open(const std::filesystem::path& root, bool allow_non_empty,
                                                     std::uint64_t seed) {
  const std::string shown = root.string();
  if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
    return druvo::fail("cannot create " + shown + ": " + os_error_text(errno));
  }
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ELOOP || err == ENOTDIR) return druvo::fail(shown + " is not a folder (or is a symbolic link)");
    return druvo::fail("cannot open " + shown + ": " + os_error_text(err));
  }
  // Is the folder empty? Read it through a second descriptor, which the listing owns.
  int list_fd = ::dup(fd);
  // On success the listing owns list_fd, and closedir() closes it while fd stays open for the
  // writer. On failure both are still ours to close.
  DIR* listing = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr;
  if (listing == nullptr) {
    int err = errno;
    if (list_fd >= 0) ::close(list_fd);
    ::close(fd);
    return druvo::fail("cannot list " + shown + ": " + os_error_text(err));
  }
  bool empty = true;
  while (dirent* e = ::readdir(listing)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(listing);
  if (!empty && !allow_non_empty) {
    ::close(fd);
    return druvo::fail(shown + " is not empty; give --force to write into it anyway");
  }
  std::unique_ptr<TreeWriter> w(new TreeWriter());
  w->root_fd_ = fd;
  // In a root that started empty nothing is ever replaced, so a generator that makes the same file
  // or link twice gets an error instead of silently losing the first.
  w->replace_ = !empty;
  w->noise_ = make_noise(seed);
  return w;
}

// The root descriptor stays -1, which is what marks a dry run everywhere. No noise is made, as
// file() returns before it would be read.
std::unique_ptr<TreeWriter> TreeWriter::dry_run(bool record) {
  std::unique_ptr<TreeWriter> w(new TreeWriter());
  w->record_ = record;
  return w;
}

TreeWriter::~TreeWriter() {
  if (root_fd_ >= 0) ::close(root_fd_);
}

std::unique_ptr<TreeWriter> TreeWriter::fork() const {
  std::unique_ptr<TreeWriter> w(new TreeWriter());
  if (root_fd_ >= 0) {
    w->root_fd_ = ::fcntl(root_fd_, F_DUPFD_CLOEXEC, 0);
    // Without this error, a fork whose descriptor could not be copied would pass for a dry run and
    // quietly write nothing.
    if (w->root_fd_ < 0) w->fail(".", errno);
  }
  w->replace_ = replace_;
  w->record_ = record_;
  // Shared, not copied; the noise is const, so threads can read it at once.
  w->noise_ = noise_;
  return w;
}

// Listings are appended in the order of the merges, so merge forks in a fixed order if listings
// are to be compared. Merging the same fork twice counts it twice.
void TreeWriter::merge(TreeWriter& other) {
  stats_.add(other.stats_);
  listing_.insert(listing_.end(), other.listing_.begin(), other.listing_.end());
  if (error_.empty()) error_ = other.error_;
}

Dir TreeWriter::root() {
  if (root_fd_ < 0) return Dir(this, -1, "");
  // Each root Dir gets its own copy of the descriptor, because it closes it when dropped.
  int fd = ::fcntl(root_fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) fail(".", errno);
  return Dir(this, fd, "");
}

void TreeWriter::fail(const std::string& path, int err) {
  fail("cannot create " + (path.empty() ? std::string(".") : path) + ": " + os_error_text(err));
}

// Later errors are mostly consequences, so the first message stands.
void TreeWriter::fail(const std::string& message) {
  if (error_.empty()) error_ = message;
}

}  // namespace druvo::bench
