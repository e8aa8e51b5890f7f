/*
 * Gives tests real files, environment variables and child processes to work with. TempDir and
 * ScopedEnv undo their work in their destructors, so the scope of the object decides how long the
 * folder or the value lasts. ScopedEnv changes the environment of the whole process, so overrides
 * of the same variable have to end in reverse order, as nested scopes do. The writing helpers
 * throw when they fail, while run_unprivileged and run_process report trouble through the status
 * they return.
 */
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "core/process.h"

namespace druvo::testing {

namespace {

fs::path temp_root() {
  const char* t = std::getenv("TMPDIR");
  return (t && *t) ? fs::path(t) : fs::path("/tmp");
}

// Makes every folder below `p` writable and searchable again so that it can be removed.
void unlock_tree(const fs::path& p) {
  std::error_code ec;
  ::chmod(p.c_str(), 0700);
  for (auto it = fs::recursive_directory_iterator(p, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
}

}  // namespace

TempDir::TempDir(std::string_view tag) {
  // mkdtemp replaces the six X characters in place, so the name is copied to a writable buffer
  // with its own terminating zero. The tag "home" under /tmp gives "/tmp/druvo-home-XXXXXX" before
  // the call.
  std::string templ = (temp_root() / ("druvo-" + std::string(tag) + "-XXXXXX")).string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = fs::path(buf.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
  if (ec) {
    // The first pass stops where a test took permissions away from a folder, so the modes are
    // restored before the second. The error code form keeps the destructor from throwing.
    unlock_tree(path_);
    fs::remove_all(path_, ec);
  }
}

void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!f) throw std::runtime_error("write_file failed: " + path.string());
}

void write_bytes(const fs::path& path, std::uint64_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  std::string chunk(65536, 'x');
  while (size > 0) {
    // The last round writes only what is left: 70000 bytes become one chunk of 65536 and one of
    // 4464.
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, chunk.size()));
    f.write(chunk.data(), static_cast<std::streamsize>(n));
    size -= n;
  }
  if (!f) throw std::runtime_error("write_bytes failed: " + path.string());
}

// A file that cannot be opened reads as empty, without an error, so a caller can poll for a file
// that does not exist yet.
std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void set_mtime(const fs::path& path, std::int64_t secs) {
  struct timespec times[2];
  times[0].tv_sec = secs;
  times[0].tv_nsec = 0;
  // utimensat takes the access time first and the modification time second; both get the same
  // value.
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("utimensat failed: " + path.string());
}

void set_env(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
void unset_env(const char* name) { ::unsetenv(name); }

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // The old value is copied before the change, because setenv may invalidate the pointer that
  // getenv returned. When the variable was not set, old_ stays empty and the destructor unsets it
  // again.
  if (const char* v = std::getenv(name)) old_ = v;
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

std::optional<std::pair<uid_t, gid_t>> unprivileged_ids() {
  if (struct passwd* pw = ::getpwnam("nobody")) return std::make_pair(pw->pw_uid, pw->pw_gid);
  return std::make_pair(static_cast<uid_t>(65534), static_cast<gid_t>(65534));
}

int run_unprivileged(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::geteuid() == 0) {
      auto ids = unprivileged_ids();
      // The groups go first and the user id last: once setuid has given up root, the process may
      // no longer change its groups. Status 125 stands for a failed drop, so a body that returns
      // 125 is reported as -1 too.
      if (!ids || ::setgroups(0, nullptr) != 0 || ::setgid(ids->second) != 0 ||
          ::setuid(ids->first) != 0)
        ::_exit(125);
    }
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 125 ? -1 : WEXITSTATUS(status);
  return -1;
}

ProcessOutput run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const fs::path& cwd) {
  ProcessOutput result;
  if (argv.empty()) return result;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& kv : env) {
    std::size_t eq = kv.find('=');
    // Only the first equals sign splits, so "A=b=c" gives "A" and "b=c". An entry without one
    // becomes a name with an empty value.
    pairs.emplace_back(kv.substr(0, eq), eq == std::string::npos ? std::string() : kv.substr(eq + 1));
  }
  Result<process::Output> ran =
      process::run(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), pairs, cwd);
  if (!ran.ok()) {
    result.status = 127;  // what a shell answers for a program it cannot start
    result.err = ran.error();
    return result;
  }
  // A program ended by signal 9 gives 137, the way a shell reports it.
  result.status = ran->signal != 0 ? 128 + ran->signal : ran->exit_code;
  result.out = std::move(ran->out);
  result.err = std::move(ran->err);
  return result;
}

}  // namespace druvo::testing
