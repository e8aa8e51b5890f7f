#include "core/git_tracked.h"

#include <dirent.h>
#include <git2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/process.h"
#include "core/qos.h"
#include "core/read_file.h"
#include "core/result.h"

namespace druvo {

namespace fs = std::filesystem;

namespace {

// libgit2's process-wide setup, held for one query.
class Libgit2 {
 public:
  Libgit2() {
    git_libgit2_init();
    // Only the index is read; nothing a repository's configuration names is ever run, so a
    // repository of another user (root scanning a shared folder) is read like one's own. Refusing
    // it would make its tracked files unknown, and so removable.
    git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
    // The user's and the system's git configuration say nothing about which files an index
    // holds; not reading them saves several files per repository.
    for (git_config_level_t level : {GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL,
                                     GIT_CONFIG_LEVEL_PROGRAMDATA})
      git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, "");
  }
  ~Libgit2() { git_libgit2_shutdown(); }
  Libgit2(const Libgit2&) = delete;
  Libgit2& operator=(const Libgit2&) = delete;
};

struct Repository {
  git_repository* repo = nullptr;
  git_index* index = nullptr;
  ~Repository() {
    git_index_free(index);
    git_repository_free(repo);
  }
};

std::optional<fs::path> real_path(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return c;
}

// Finds the repositories around each directory, remembering every answer: the candidates of one
// project share all their ancestors.
class RepositoryFinder {
 public:
  // The folders at or above `dir` holding a `.git` entry, nearest first, not crossing into
  // another file system on the way up.
  const std::vector<fs::path>& find(const fs::path& dir) {
    auto known = memo_.find(dir.native());
    if (known != memo_.end()) return known->second;
    std::vector<fs::path> found = look(dir);
    // A node-based map: the reference stays valid while more folders are added.
    return memo_.emplace(dir.native(), std::move(found)).first->second;
  }

  void note_device(const std::string& dir, std::optional<dev_t> dev) { devices_.emplace(dir, dev); }
  void note_git_entry(const std::string& dir, bool present) { git_entries_.emplace(dir, present); }

 private:
  bool holds_git_entry(const fs::path& dir) {
    if (auto known = git_entries_.find(dir.native()); known != git_entries_.end()) return known->second;
    struct stat st {};
    return ::lstat((dir / ".git").c_str(), &st) == 0;
  }

  std::vector<fs::path> look(const fs::path& dir) {
    std::vector<fs::path> found;
    if (holds_git_entry(dir)) found.push_back(dir);
    fs::path parent = dir.parent_path();
    if (parent == dir) return found;
    std::optional<dev_t> here = device(dir), above = device(parent);
    if (!here || !above || *here != *above) return found;
    const std::vector<fs::path>& outer = find(parent);
    found.insert(found.end(), outer.begin(), outer.end());
    return found;
  }

  // The device of `dir` (a link at its end not followed), remembered: every project folder is
  // asked for as its candidates' parent and again as its own.
  std::optional<dev_t> device(const fs::path& dir) {
    auto known = devices_.find(dir.native());
    if (known != devices_.end()) return known->second;
    struct stat st {};
    std::optional<dev_t> dev;
    if (::lstat(dir.c_str(), &st) == 0) dev = st.st_dev;
    devices_.emplace(dir.native(), dev);
    return dev;
  }

  std::unordered_map<std::string, std::vector<fs::path>> memo_;
  std::unordered_map<std::string, std::optional<dev_t>> devices_;
  std::unordered_map<std::string, bool> git_entries_;  // told by a caller that listed the folder
};

// The path of `path` inside the work tree `workdir` (both real paths): "" for the work tree
// itself, nothing for a path outside it.
std::optional<std::string> inside(const std::string& workdir, const std::string& path) {
  if (path == workdir) return std::string();
  if (path.size() > workdir.size() && path.compare(0, workdir.size(), workdir) == 0 &&
      (workdir.back() == '/' || path[workdir.size()] == '/'))
    return path.substr(workdir.size() + (workdir.back() == '/' ? 0 : 1));
  return std::nullopt;
}

// Whether the index holds `rel` itself (a submodule) or anything below it; the whole index when
// `rel` is empty (the candidate is the work tree).
bool index_holds(git_index* index, const std::string& rel) {
  if (rel.empty()) return git_index_entrycount(index) > 0;
  if (git_index_get_bypath(index, rel.c_str(), 0) != nullptr) return true;
  std::size_t at = 0;
  return git_index_find_prefix(&at, index, (rel + "/").c_str()) == 0;
}

// The same for the sorted paths git listed.
bool listing_holds(const std::vector<std::string>& paths, const std::string& rel) {
  if (rel.empty()) return !paths.empty();
  if (std::binary_search(paths.begin(), paths.end(), rel)) return true;
  std::string prefix = rel + "/";
  auto at = std::lower_bound(paths.begin(), paths.end(), prefix);
  return at != paths.end() && at->compare(0, prefix.size(), prefix) == 0;
}

// A `.git` folder with nothing in it is no repository: git passes over it on its way up too.
bool is_empty_git_folder(const fs::path& dir) {
  fs::path entry = dir / ".git";
  struct stat st {};
  if (::lstat(entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  DIR* d = ::opendir(entry.c_str());
  if (d == nullptr) return false;
  bool empty = true;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  ::closedir(d);
  return empty;
}

std::string libgit2_error() {
  const git_error* e = git_error_last();
  return e != nullptr && e->message != nullptr ? e->message : "libgit2 failed";
}

std::optional<fs::path> find_program(const fs::path& git) {
  if (git.empty()) return std::nullopt;
  if (git.native().find('/') != std::string::npos) {
    if (::access(git.c_str(), X_OK) == 0) return git;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      fs::path candidate = fs::path(dir) / git;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? "no reason given" : line;
}

// The paths in the index of the repository at `dir`, as the git program lists them, sorted.
// Only what the index says is asked for: no file system monitor, no untracked cache, no hook, no
// lock taken, and neither the system's nor the user's configuration, whose `safe.directory`
// would lift git's refusal of another user's repository (a refusal keeps its candidates). The
// search for the repository stops at `dir`, so a broken `.git` there is never passed over for
// the repository above.
Result<std::vector<std::string>> list_with_git(const fs::path& dir, const fs::path& git) {
  std::optional<fs::path> program = find_program(git);
  if (!program) return fail("no git program to ask");
  std::vector<std::pair<std::string, std::string>> env = {
      {"GIT_CONFIG_NOSYSTEM", "1"},
      {"GIT_CONFIG_GLOBAL", "/dev/null"},
      {"GIT_CEILING_DIRECTORIES", dir.parent_path().string()},
      {"GIT_TERMINAL_PROMPT", "0"},
      {"LC_ALL", "C"},
  };
  // What the caller's environment could point git at instead of the repository in `dir`.
  std::vector<std::string> drop = {"GIT_DIR",         "GIT_WORK_TREE",     "GIT_INDEX_FILE",
                                   "GIT_COMMON_DIR",  "GIT_OBJECT_DIRECTORY", "GIT_CONFIG",
                                   "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT", "GIT_DISCOVERY_ACROSS_FILESYSTEM",
                                   "GIT_NAMESPACE",   "GIT_CONFIG_SYSTEM"};
  Result<process::Output> out = process::run(
      *program,
      {"-c", "core.fsmonitor=false", "-c", "core.untrackedCache=false", "-c", "core.hooksPath=/dev/null",
       "--no-optional-locks", "ls-files", "-z"},
      env, dir, drop);
  if (!out) return fail("git could not be started: " + out.error());
  if (!out->success()) return fail("git: " + first_line(out->err));
  std::vector<std::string> paths;
  std::string_view rest = out->out;
  while (!rest.empty()) {
    std::size_t end = rest.find('\0');
    paths.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A candidate's answer with one more repository's: tracked in any is tracked; otherwise one that
// could not be read keeps it, with the nearest such repository's reason.
void merge(GitAnswer& into, GitAnswer::State state, const std::string& why) {
  if (into.state == GitAnswer::State::Tracked) return;
  if (state == GitAnswer::State::Tracked) {
    into = {GitAnswer::State::Tracked, {}};
  } else if (state == GitAnswer::State::Unreadable && into.state == GitAnswer::State::Untracked) {
    into = {GitAnswer::State::Unreadable, why};
  }
}

using Members = std::vector<std::pair<std::size_t, std::string>>;

// What one repository's index held when it was read: through libgit2 (the index kept open),
// else as the git program listed it, else why neither could read it. The scan asks it about the
// candidates of the repository at once; the look before a removal keeps it while it stays true.
struct IndexReading {
  enum class Kind : std::uint8_t { TracksNothing, Read, Unreadable };
  Kind kind = Kind::TracksNothing;
  std::string workdir;              // Read: the real folder the index's paths are relative to
  Repository libgit2;               // Read by libgit2: the repository and its index
  std::vector<std::string> listed;  // Read by git: every path, sorted
  std::string why;                  // Unreadable

  // Merges what the index says about the candidate at the real path `path` into `into`. A
  // libgit2 index may sort itself on a lookup: one caller at a time.
  void answer(const std::string& path, GitAnswer& into) const {
    switch (kind) {
      case Kind::TracksNothing:
        return;
      case Kind::Unreadable:
        merge(into, GitAnswer::State::Unreadable, why);
        return;
      case Kind::Read:
        std::optional<std::string> rel = inside(workdir, path);
        if (rel && (libgit2.index ? index_holds(libgit2.index, *rel) : listing_holds(listed, *rel)))
          merge(into, GitAnswer::State::Tracked, {});
        return;
    }
  }
};

// Reads the index of the repository whose `.git` entry lies in `root`. A bare repository, one
// without a work tree and an empty `.git` folder track nothing.
std::unique_ptr<IndexReading> read_index(const fs::path& root, const fs::path& git) {
  auto out = std::make_unique<IndexReading>();
  Repository& r = out->libgit2;
  std::string refusal;
  if (git_repository_open_ext(&r.repo, root.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) == 0) {
    if (git_repository_is_bare(r.repo)) return out;
    const char* workdir_text = git_repository_workdir(r.repo);
    if (workdir_text == nullptr) return out;
    std::optional<fs::path> workdir = real_path(workdir_text);
    if (!workdir) return out;
    if (git_repository_index(&r.index, r.repo) == 0) {
      out->kind = IndexReading::Kind::Read;
      out->workdir = workdir->native();
      return out;
    }
    refusal = libgit2_error();
  } else {
    if (is_empty_git_folder(root)) return out;
    refusal = libgit2_error();
  }
  // libgit2 cannot read this one; git itself may.
  Result<std::vector<std::string>> listed = list_with_git(root, git);
  if (listed) {
    out->kind = IndexReading::Kind::Read;
    out->workdir = root.native();
    out->listed = std::move(*listed);
  } else {
    out->kind = IndexReading::Kind::Unreadable;
    out->why = root.string() + ": " + refusal + "; " + listed.error();
  }
  return out;
}

// Answers for the candidates of the repository whose `.git` entry lies in `root`.
void query_repository(const fs::path& root, const Members& members, const fs::path& git,
                      std::vector<GitAnswer>& answers) {
  std::unique_ptr<IndexReading> reading = read_index(root, git);
  for (const auto& [i, path] : members) reading->answer(path, answers[i]);
}

}  // namespace

std::vector<GitAnswer> git_answers(const std::vector<fs::path>& candidates, const fs::path& git) {
  std::vector<std::string> real_paths;
  real_paths.reserve(candidates.size());
  for (const fs::path& c : candidates) {
    std::optional<fs::path> real = real_path(c);
    real_paths.push_back(real ? real->native() : std::string());
  }
  return git_answers_at(real_paths, git);
}

std::vector<GitAnswer> git_answers_at(const std::vector<std::string>& real_paths, const fs::path& git) {
  RepositoryLocator locator;
  std::vector<std::vector<fs::path>> repositories;
  repositories.reserve(real_paths.size());
  for (const std::string& p : real_paths) repositories.push_back(locator.repositories_of(p));
  return git_answers_in(real_paths, repositories, git);
}

struct RepositoryLocator::State {
  RepositoryFinder finder;
};

RepositoryLocator::RepositoryLocator() : state_(new State) {}
RepositoryLocator::~RepositoryLocator() = default;

void RepositoryLocator::forget() { state_ = std::make_unique<State>(); }

void RepositoryLocator::note_device(const std::string& dir, std::optional<std::uint64_t> device) {
  state_->finder.note_device(dir, device ? std::optional<dev_t>(static_cast<dev_t>(*device)) : std::nullopt);
}

void RepositoryLocator::note_git_entry(const std::string& dir, bool present) {
  state_->finder.note_git_entry(dir, present);
}

std::vector<fs::path> RepositoryLocator::repositories_of(const std::string& real_path) {
  if (real_path.empty()) return {};
  return state_->finder.find(real_path);
}

std::vector<GitAnswer> git_answers_in(const std::vector<std::string>& real_paths,
                                      const std::vector<std::vector<fs::path>>& repositories, const fs::path& git) {
  std::vector<GitAnswer> answers(real_paths.size());
  // Grouped by repository, so that each index is read once for all its candidates.
  std::map<fs::path, Members> by_repository;
  for (std::size_t i = 0; i < real_paths.size(); ++i)
    for (const fs::path& root : repositories[i]) by_repository[root].emplace_back(i, real_paths[i]);
  if (by_repository.empty()) return answers;
  Libgit2 lib;
  // Reading the indexes is most of the guards' time on a home of many repositories (a large one
  // holds hundreds of thousands of entries), so they are read on as many threads as measurement
  // uses, each index by one thread and held only while it is read. A candidate inside nested
  // repositories gets an answer from each; they are merged in repository order afterwards, so
  // the outcome does not depend on which thread finished first.
  std::vector<const std::pair<const fs::path, Members>*> queue;
  for (const auto& entry : by_repository) queue.push_back(&entry);
  std::vector<std::vector<GitAnswer>> per_repository(queue.size());
  std::atomic<std::size_t> next{0};
  auto read = [&] {
    for (std::size_t k = next.fetch_add(1); k < queue.size(); k = next.fetch_add(1)) {
      const auto& [root, members] = *queue[k];
      std::vector<GitAnswer> local(members.size());
      Members numbered;
      numbered.reserve(members.size());
      for (std::size_t m = 0; m < members.size(); ++m) numbered.emplace_back(m, members[m].second);
      query_repository(root, numbered, git, local);
      per_repository[k] = std::move(local);
    }
  };
  std::vector<std::thread> threads;
  std::size_t wanted = std::min(workers(), queue.size());
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      threads.emplace_back(read);
    } catch (const std::system_error&) {
      break;  // the system refused another thread: the ones running share the work
    }
  }
  read();
  for (std::thread& t : threads) t.join();
  for (std::size_t k = 0; k < queue.size(); ++k) {
    const Members& members = queue[k]->second;
    for (std::size_t m = 0; m < members.size(); ++m)
      merge(answers[members[m].first], per_repository[k][m].state, per_repository[k][m].why);
  }
  return answers;
}

GitAnswer git_answer_for(const std::string& real_path) { return git_answer_for(real_path, DEFAULT_GIT_PROGRAM); }

GitAnswer git_answer_for(const std::string& real_path, const fs::path& git) {
  return FreshGitAnswers(git).answer_for(real_path);
}

namespace {

// What identifies a file's content without reading it: which file it is, its size and its times.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime_sec = 0, mtime_nsec = 0, ctime_sec = 0, ctime_nsec = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stamp_of(const fs::path& path, bool follow) {
  struct stat st {};
  FileStamp s;
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return s;
  s = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
  return s;
}

// The index file of the repository whose `.git` entry lies in `root`: inside a `.git` folder, or
// inside the folder a `.git` file (a worktree's, a submodule's) names.
std::optional<fs::path> index_file_of(const fs::path& root) {
  fs::path entry = root / ".git";
  struct stat st {};
  if (::lstat(entry.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return entry / "index";
  if (!S_ISREG(st.st_mode) || st.st_size > 4096) return std::nullopt;
  Result<std::string> text = read_whole_file(entry);
  if (!text || !text->starts_with("gitdir: ")) return std::nullopt;
  std::string dir = text->substr(8, text->find('\n') == std::string::npos ? std::string::npos : text->find('\n') - 8);
  while (!dir.empty() && (dir.back() == '\r' || dir.back() == ' ')) dir.pop_back();
  fs::path gitdir = fs::path(dir).is_absolute() ? fs::path(dir) : root / dir;
  return gitdir / "index";
}

// An index written this recently may be written again within the same instant its time stamp
// can tell, with the same size: it is read again rather than trusted.
constexpr std::int64_t RACY_SECONDS = 2;

}  // namespace

struct FreshGitAnswers::State {
  fs::path git;
  std::mutex mutex;
  struct Known {
    FileStamp entry, index;
    std::shared_ptr<const IndexReading> reading;
  };
  std::unordered_map<std::string, Known> known;  // by the folder holding `.git`
  std::size_t reads = 0;
  std::optional<Libgit2> lib;  // set up once, on the first read
};

FreshGitAnswers::FreshGitAnswers(fs::path git) : state_(new State) { state_->git = std::move(git); }
FreshGitAnswers::~FreshGitAnswers() = default;

std::size_t FreshGitAnswers::reads() const {
  std::lock_guard lock(state_->mutex);
  return state_->reads;
}

GitAnswer FreshGitAnswers::answer_for(const std::string& real_path) {
  GitAnswer answer;
  if (real_path.empty()) return answer;
  // Located afresh: a `.git` made or removed since the last candidate counts.
  RepositoryFinder finder;
  std::vector<fs::path> roots = finder.find(real_path);
  State& s = *state_;
  for (const fs::path& root : roots) {
    FileStamp entry = stamp_of(root / ".git", false);
    std::optional<fs::path> index_file = index_file_of(root);
    FileStamp index = index_file ? stamp_of(*index_file, true) : FileStamp{};
    std::lock_guard lock(s.mutex);
    std::shared_ptr<const IndexReading> reading;
    auto it = s.known.find(root.native());
    if (it != s.known.end() && it->second.entry == entry && it->second.index == index) reading = it->second.reading;
    if (!reading) {
      std::int64_t before = static_cast<std::int64_t>(::time(nullptr));
      // libgit2's options are process-wide: one reading at a time.
      if (!s.lib) s.lib.emplace();
      reading = read_index(root, s.git);
      ++s.reads;
      bool settled = index.exists ? index.mtime_sec + RACY_SECONDS <= before : true;
      if (settled) {
        s.known[root.native()] = State::Known{entry, index, reading};
      } else {
        s.known.erase(root.native());
      }
    }
    // Under the lock: a kept libgit2 index is shared by the removal workers.
    reading->answer(real_path, answer);
    if (answer.state == GitAnswer::State::Tracked) break;
  }
  return answer;
}


}  // namespace druvo
