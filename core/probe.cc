/*
 * Answers each question with one fresh metadata call or directory listing and keeps no state, so
 * an answer describes only the moment of the call. Failures turn into false, the epoch or an empty
 * list.
 */
#include "core/probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace druvo::probe {

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_dir(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_real_dir(const fs::path& path) {
  struct stat st {};
  // lstat describes the link itself, so a link to a folder is not S_ISDIR.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Timestamp modified(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Timestamp::epoch();
  return Timestamp::from(st.st_mtim);
}

std::vector<fs::path> subfolders(const fs::path& dir) {
  std::vector<fs::path> out;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return out;
  }
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // A symbolic link has its own entry type and is therefore left out here.
    bool directory = e->d_type == DT_DIR;
    // Some file systems give no entry type; a look at the entry without following links keeps the
    // same rule.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      directory = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (directory) out.push_back(dir / e->d_name);
  }
  ::closedir(d);
  // closedir also closed fd, which the stream had taken over.
  return out;
}

}  // namespace druvo::probe
