// The fast reader on macOS: getattrlistbulk returns packed records with the name, type,
// modification time, mount status and allocated size of many entries per call, so a directory
// costs a few system calls instead of one status query per entry.
#if defined(__APPLE__)

#include <fcntl.h>
#include <sys/attr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/bulk.h"
#include "core/dir_id.h"
#include "core/fd.h"

namespace druvo::bulk {

namespace {

constexpr std::uint64_t OPTIONS = FSOPT_NOFOLLOW | FSOPT_PACK_INVAL_ATTRS;  // 9

// One buffer per thread, reused across directories.
unsigned char* thread_buffer(std::size_t size) {
  thread_local std::unique_ptr<std::uint64_t[]> buffer;
  thread_local std::size_t capacity = 0;
  if (capacity < size) {
    buffer = std::make_unique_for_overwrite<std::uint64_t[]>((size + 7) / 8);
    capacity = size;
  }
  return reinterpret_cast<unsigned char*>(buffer.get());
}

}  // namespace

// getattrlistbulk tells each folder's mount status itself: the table is not needed here.
// The folder's own status is one fstat here and tells the time the records do not.
std::optional<Found> read_dir(const std::filesystem::path& dir, std::size_t buffer_size,
                              const mounts::MountTable& /*table*/, const Known& known) {
  const std::string& path = dir.native();
  if (buffer_size < 64 || path.find('\0') != std::string::npos) return std::nullopt;

  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::nullopt;
  auto own_time = timestamp(st.st_mtimespec.tv_sec, static_cast<std::uint64_t>(st.st_mtimespec.tv_nsec));
  if (!own_time) return std::nullopt;

  Found found;
  found.modified = own_time;
  found.device = static_cast<std::uint64_t>(st.st_dev);
  if (known.identity) found.id = dir_id_of(fd.get());
  struct attrlist attrs {};
  attrs.bitmapcount = ATTR_BIT_MAP_COUNT;
  attrs.commonattr = ATTR_CMN_NAME | ATTR_CMN_OBJTYPE | ATTR_CMN_MODTIME | ATTR_CMN_RETURNED_ATTRS;
  attrs.dirattr = ATTR_DIR_MOUNTSTATUS;
  attrs.fileattr = ATTR_FILE_ALLOCSIZE;
  unsigned char* buffer = thread_buffer(buffer_size);
  for (;;) {
    int n = ::getattrlistbulk(fd.get(), &attrs, buffer, buffer_size, OPTIONS);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return found;
    if (!fold_records(buffer, buffer_size, static_cast<std::size_t>(n), dir, found)) return std::nullopt;
  }
}

}  // namespace druvo::bulk

#endif  // __APPLE__
