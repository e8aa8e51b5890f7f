/*
 * Starts a child with posix_spawn, collects its two output streams through pipes and then reaps
 * it. The order in run matters: the parent drops its own write ends before draining, or end of
 * file would never come, and it drains before waiting, or a child with a full pipe would never
 * exit. The small structs tie the spawn objects' cleanup to scope, so the early returns need none
 * of their own.
 */
#include "core/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "core/fd.h"
#include "core/os_error.h"

extern char** environ;

namespace druvo::process {

namespace {

struct Pipe {
  Fd read, write;
  bool open() {
    int fds[2];
    // Close-on-exec keeps the original descriptors out of the started program; the copies that
    // dup2 makes as 1 and 2 do not carry the flag and stay open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read.reset(fds[0]);
    write.reset(fds[1]);
    return true;
  }
};

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { ::posix_spawn_file_actions_init(&actions); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions); }
};

// A child starts with the default action for a broken pipe even when this process ignores it
// (an ignored signal would otherwise be inherited through exec).
struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() {
    ::posix_spawnattr_init(&attr);
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr); }
};

// Copies the inherited entries whose names are in neither list, then appends env. A name in both
// env and drop therefore still reaches the child, with the value from env.
std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& env,
                                            const std::vector<std::string>& drop) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    // Without an equals sign find gives npos, and the whole entry is taken as the name.
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& kv : env) replaced = replaced || kv.first == name;
    for (const std::string& d : drop) replaced = replaced || d == name;
    if (!replaced) out.push_back(std::move(entry));
  }
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// Reads both streams until the child closes them, whichever fills first.
void drain(Fd& out_fd, Fd& err_fd, std::string& out, std::string& err) {
  struct pollfd fds[2] = {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}};
  Fd* owners[2] = {&out_fd, &err_fd};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buf[65536];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts as readable because a closed pipe may still hold data; reading goes on
      // until read returns 0.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        owners[i]->reset();
        // poll skips negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

Result<Output> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, std::string>>& env,
                   const std::filesystem::path& cwd, const std::vector<std::string>& drop) {
  Pipe out_pipe, err_pipe;
  if (!out_pipe.open() || !err_pipe.open()) return fail(os_error_text(errno));

  FileActions fa;
  ::posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&fa.actions, out_pipe.write.get(), 1);
  ::posix_spawn_file_actions_adddup2(&fa.actions, err_pipe.write.get(), 2);
  if (!cwd.empty()) ::posix_spawn_file_actions_addchdir_np(&fa.actions, cwd.c_str());

  std::vector<std::string> argv_text;
  argv_text.push_back(program.string());
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer to the strings' own buffers, so argv_text must be complete before this
  // loop and stay unchanged until the spawn. The same holds for env_text below.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = merged_environment(env, drop);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn reports a failed exec (a missing or non-executable program) as its own result.
  SpawnAttributes attributes;
  int rc = ::posix_spawn(&pid, program.c_str(), &fa.actions, &attributes.attr, argv.data(), envp.data());
  if (rc != 0) return fail(os_error_text(rc));
  out_pipe.write.reset();
  err_pipe.write.reset();

  Output result;
  drain(out_pipe.read, err_pipe.read, result.out, result.err);
  int status = 0;
  // A signal handler may interrupt the wait; giving up then would leave the child unreaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  // The two statuses exclude each other, and the field not set keeps its 0.
  if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  } else {
    result.exit_code = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace druvo::process
