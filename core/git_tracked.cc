#include "core/git_tracked.h"

#include <git2.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <unordered_map>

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

// Finds the repository folder of each directory, remembering every answer: the candidates of one
// project share all their ancestors.
class RepositoryFinder {
 public:
  // The nearest folder at or above `dir` holding a `.git` entry, not crossing into another file
  // system on the way up.
  std::optional<fs::path> find(const fs::path& dir) {
    auto known = memo_.find(dir.native());
    if (known != memo_.end()) return known->second;
    std::optional<fs::path> found = look(dir);
    memo_.emplace(dir.native(), found);
    return found;
  }

 private:
  std::optional<fs::path> look(const fs::path& dir) {
    struct stat st {};
    if (::lstat((dir / ".git").c_str(), &st) == 0) return dir;
    fs::path parent = dir.parent_path();
    if (parent == dir) return std::nullopt;
    std::optional<dev_t> here = device(dir), above = device(parent);
    if (!here || !above || *here != *above) return std::nullopt;
    return find(parent);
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

  std::unordered_map<std::string, std::optional<fs::path>> memo_;
  std::unordered_map<std::string, std::optional<dev_t>> devices_;
};

// Whether the index holds `rel` itself (a submodule) or anything below it; the whole index when
// `rel` is empty (the candidate is the work tree).
bool index_holds(git_index* index, const std::string& rel) {
  if (rel.empty()) return git_index_entrycount(index) > 0;
  if (git_index_get_bypath(index, rel.c_str(), 0) != nullptr) return true;
  std::size_t at = 0;
  return git_index_find_prefix(&at, index, (rel + "/").c_str()) == 0;
}

// The path of `path` inside the work tree `workdir` (both real paths): "" for the work tree
// itself, nothing for a path outside it.
std::optional<std::string> inside(const std::string& workdir, const std::string& path) {
  if (path == workdir) return std::string();
  if (path.size() > workdir.size() && path.compare(0, workdir.size(), workdir) == 0 &&
      (workdir.back() == '/' || path[workdir.size()] == '/'))
    return path.substr(workdir.size() + (workdir.back() == '/' ? 0 : 1));
  return std::nullopt;
}

// Answers for the candidates of one repository; every failure leaves them untracked.
void query_repository(const fs::path& root, const std::vector<std::pair<std::size_t, std::string>>& members,
                      std::vector<bool>& tracked) {
  Repository r;
  if (git_repository_open_ext(&r.repo, root.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) return;
  if (git_repository_is_bare(r.repo)) return;
  const char* workdir_text = git_repository_workdir(r.repo);
  if (workdir_text == nullptr) return;
  std::optional<fs::path> workdir = real_path(workdir_text);
  if (!workdir) return;
  if (git_repository_index(&r.index, r.repo) != 0) return;
  for (const auto& [i, path] : members) {
    if (std::optional<std::string> rel = inside(workdir->native(), path)) tracked[i] = index_holds(r.index, *rel);
  }
}

}  // namespace

std::vector<bool> holds_tracked_files(const std::vector<fs::path>& candidates) {
  std::vector<std::string> real_paths;
  real_paths.reserve(candidates.size());
  for (const fs::path& c : candidates) {
    std::optional<fs::path> real = real_path(c);
    real_paths.push_back(real ? real->native() : std::string());
  }
  return holds_tracked_files_at(real_paths);
}

std::vector<bool> holds_tracked_files_at(const std::vector<std::string>& real_paths) {
  RepositoryLocator locator;
  std::vector<std::optional<fs::path>> repositories;
  repositories.reserve(real_paths.size());
  for (const std::string& p : real_paths) repositories.push_back(locator.repository_of(p));
  return holds_tracked_files_in(real_paths, repositories);
}

struct RepositoryLocator::State {
  RepositoryFinder finder;
};

RepositoryLocator::RepositoryLocator() : state_(new State) {}
RepositoryLocator::~RepositoryLocator() = default;

void RepositoryLocator::forget() { state_ = std::make_unique<State>(); }

std::optional<fs::path> RepositoryLocator::repository_of(const std::string& real_path) {
  if (real_path.empty()) return std::nullopt;
  return state_->finder.find(real_path);
}

std::vector<bool> holds_tracked_files_in(const std::vector<std::string>& real_paths,
                                         const std::vector<std::optional<fs::path>>& repositories) {
  std::vector<bool> tracked(real_paths.size(), false);
  // Grouped by repository, so that each index is read once and only one is in memory at a time.
  std::map<fs::path, std::vector<std::pair<std::size_t, std::string>>> by_repository;
  for (std::size_t i = 0; i < real_paths.size(); ++i)
    if (repositories[i]) by_repository[*repositories[i]].emplace_back(i, real_paths[i]);
  if (by_repository.empty()) return tracked;
  Libgit2 lib;
  for (const auto& [root, members] : by_repository) query_repository(root, members, tracked);
  return tracked;
}

GitAnswer git_answer_for(const std::string& real_path) {
  if (real_path.empty()) return {};
  if (holds_tracked_files_at({real_path}).front()) return {GitAnswer::State::Tracked, {}};
  return {};
}

}  // namespace druvo
