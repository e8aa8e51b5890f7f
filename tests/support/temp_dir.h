// Helpers for tests that build real file trees: a self-removing temporary folder, file writers,
// environment overrides and a way to run code as an unprivileged user (root ignores file modes).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace druvo::testing {

namespace fs = std::filesystem;

// A fresh folder under $TMPDIR (or /tmp) removed with everything below it on destruction.
// Removal never follows symbolic links and restores write permission where a test took it away.
class TempDir {
 public:
  explicit TempDir(std::string_view tag = "t");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// Creates the parent folders and writes `content` to `path`.
void write_file(const fs::path& path, std::string_view content = "");
// Creates the parent folders and writes `size` bytes of non-zero data (real blocks, never sparse).
void write_bytes(const fs::path& path, std::uint64_t size);
std::string read_file(const fs::path& path);
// Sets the modification time of `path` (not following a link) to `secs` seconds after the epoch.
void set_mtime(const fs::path& path, std::int64_t secs);

void set_env(const char* name, const std::string& value);
void unset_env(const char* name);

// Sets an environment variable for the lifetime of the object and restores the old value after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The uid and gid of an unprivileged account ("nobody"), or nothing when there is none.
std::optional<std::pair<uid_t, gid_t>> unprivileged_ids();

// Runs `body` in a forked child that has dropped to an unprivileged user and returns the child's
// exit status (body's return value), or -1 when the child could not drop privileges or crashed.
// When the process is not root, the child runs as the current user.
int run_unprivileged(const std::function<int()>& body);

// The output and exit status of a program run without a shell.
struct ProcessOutput {
  int status = -1;  // exit code, or 128 + signal number
  std::string out;
  std::string err;
};
// Runs `argv` with `env` (NAME=value entries added to or replacing the current environment),
// standard input empty, and collects both output streams.
ProcessOutput run_process(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env = {},
                          const fs::path& cwd = {});

}  // namespace druvo::testing
