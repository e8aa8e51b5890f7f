#include "core/guards.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unordered_map>

#include "core/exclusions.h"
#include "core/git_tracked.h"
#include "core/keep_guard.h"
#include "core/mounts.h"
#include "core/nesting.h"

namespace druvo {

namespace fs = std::filesystem;

std::string_view reason_key(KeepReason reason) {
  switch (reason) {
    case KeepReason::OtherUser: return "other_user";
    case KeepReason::MountPoint: return "mount_point";
    case KeepReason::KeepMarker: return "keep_marker";
    case KeepReason::GitTracked: return "git_tracked";
    case KeepReason::GitUnreadable: return "git_unreadable";
    case KeepReason::HoldsRepository: return "holds_repository";
  }
  return "";
}

std::string kept_line(KeepReason reason, std::size_t n) {
  bool one = n == 1;
  std::string line = "kept " + std::to_string(n) + (one ? " folder " : " folders ");
  switch (reason) {
    case KeepReason::GitTracked: return line + (one ? "that holds" : "that hold") + " files tracked by git";
    case KeepReason::KeepMarker: return line + "marked with " + std::string(KEEP_MARKER);
    case KeepReason::OtherUser: return line + "owned by another user";
    case KeepReason::MountPoint: return line + (one ? "that is or lies on" : "that are or lie on") + " a mount point";
    case KeepReason::GitUnreadable: return line + (one ? "in a git repository" : "in git repositories") + " Druvo cannot read";
    case KeepReason::HoldsRepository: return line + (one ? "that holds" : "that hold") + " a git repository";
  }
  return line;
}

std::string kept_why(const KeptDir& kept) {
  switch (kept.reason) {
    case KeepReason::GitTracked: return "holds files tracked by git";
    case KeepReason::KeepMarker: return "marked with " + std::string(KEEP_MARKER);
    case KeepReason::OtherUser: return "owned by another user";
    case KeepReason::MountPoint: return "is or lies on a mount point";
    case KeepReason::GitUnreadable: return "in a git repository Druvo cannot read: " + kept.detail;
    case KeepReason::HoldsRepository: return "holds a git repository at " + kept.detail;
  }
  return "";
}

namespace {

std::optional<fs::path> real_path(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return c;
}

bool encloses(const fs::path& outer, const fs::path& inner) {
  std::vector<std::string_view> o = path_components(outer);
  std::vector<std::string_view> i = path_components(inner);
  return o.size() <= i.size() && std::equal(o.begin(), o.end(), i.begin());
}

// A configured root as written and as the real folder it names.
struct Root {
  fs::path path;
  std::optional<fs::path> real;
};

// The outermost root enclosing the candidate, in the candidate's own spelling (as discovered, or
// its real path when only that lies under the root's real path).
struct Placement {
  fs::path root;
  fs::path candidate;
};

std::optional<Placement> place(const std::vector<Root>& roots, const fs::path& candidate,
                               const std::optional<fs::path>& real) {
  std::optional<Placement> best;
  auto consider = [&](const fs::path& root, const fs::path& c) {
    if (encloses(root, c) && (!best || path_components(root).size() < path_components(best->root).size()))
      best = Placement{root, c};
  };
  for (const Root& r : roots) consider(r.path, candidate);
  if (best) return best;
  for (const Root& r : roots)
    if (r.real && real) consider(*r.real, *real);
  return best;
}

// Mount roots met, remembered for the scan.
class MountCheck {
 public:
  bool is_mount(const fs::path& dir) {
    auto known = memo_.find(dir.native());
    if (known != memo_.end()) return known->second.mount;
    Answer a;
    a.mount = mounts::is_mount_root(dir, a.device);
    memo_.emplace(dir.native(), a);
    return a.mount;
  }

  // What the caller's own query of `dir` told, as `is_mount` would have read it.
  void note(const fs::path& dir, bool mount, std::uint64_t device) { memo_.emplace(dir.native(), Answer{mount, device}); }

  // The device of a folder examined (nothing inside when it could not be examined), which the
  // same query told; nothing when the folder was not examined.
  std::optional<std::optional<std::uint64_t>> device_of(const fs::path& dir) const {
    auto known = memo_.find(dir.native());
    if (known == memo_.end()) return std::nullopt;
    return known->second.device;
  }

  // The mount root among `candidate` and the folders between it and `root` (excluded), the
  // candidate first; nothing when none is one.
  std::optional<fs::path> crossed(const fs::path& candidate, const std::optional<fs::path>& root) {
    if (is_mount(candidate)) return candidate;
    if (!root) return std::nullopt;
    std::size_t steps = path_components(candidate).size() - path_components(*root).size();
    fs::path dir = candidate;
    for (std::size_t k = 1; k < steps; ++k) {
      dir = dir.parent_path();
      if (is_mount(dir)) return dir;
    }
    return std::nullopt;
  }

 private:
  // A mount root as the kernel (or, on older kernels, the mount table) reports it. A folder on
  // another device that is mounted nowhere, a btrfs subvolume, is part of the project around it.
  struct Answer {
    bool mount = false;
    std::optional<std::uint64_t> device;
  };
  std::unordered_map<std::string, Answer> memo_;
};

bool owned_by_other(const fs::path& path, uid_t user) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && st.st_uid != user;
}

}  // namespace

Guarded guard_targets(std::vector<TargetDir> candidates, const GuardPlaces& places) {
  std::vector<std::string> real_paths;
  real_paths.reserve(candidates.size());
  for (const TargetDir& t : candidates) {
    std::optional<fs::path> real = real_path(t.path);
    real_paths.push_back(real ? real->native() : std::string());
  }
  return guard_targets(std::move(candidates), std::move(real_paths), places);
}

namespace {

// What the guards are told once: who the user is, the home folder, the exclusions and the roots.
struct GuardSetting {
  uid_t user;
  std::optional<fs::path> home;
  Exclusions exclusions;
  std::vector<Root> roots;

  explicit GuardSetting(const GuardPlaces& places)
      : user(places.user), home(places.home), exclusions(places.exclude_dirs, places.home, places.mounts.get()) {
    for (const fs::path& r : places.roots) roots.push_back(Root{r, real_path(r)});
  }
};

// What the guards learn about folders while they check candidates.
struct GuardMemory {
  KeepMarkers markers;
  MountCheck mounts;
};

// Every guard but git's for one candidate, in the order the scan applies them. `mount` as for
// `FreshGuard::check`.
GuardVerdict look(const GuardSetting& s, GuardMemory& memory, const TargetDir& t,
                  const std::string& real_path, fs::path* mount) {
  GuardVerdict v;
  std::optional<fs::path> real;
  if (!real_path.empty()) real = fs::path(real_path);
  if (s.exclusions.excludes(t.path) || (real && s.exclusions.excludes(*real))) {
    v.excluded = true;
    return v;
  }
  std::optional<Placement> placed = place(s.roots, t.path, real);
  v.under_scan_root = placed.has_value();
  if (!placed && owned_by_other(t.path, s.user)) {
    v.reason = KeepReason::OtherUser;
  } else if (std::optional<fs::path> crossed =
                 memory.mounts.crossed(placed ? placed->candidate : t.path,
                                       placed ? std::optional<fs::path>(placed->root) : std::nullopt)) {
    v.reason = KeepReason::MountPoint;
    if (mount) *mount = std::move(*crossed);
  } else {
    std::optional<fs::path> top = placed ? std::optional<fs::path>(placed->root) : s.home;
    if (memory.markers.marked(placed ? placed->candidate : t.path, top)) v.reason = KeepReason::KeepMarker;
  }
  return v;
}

// What the guards remember helps the next candidates of the same project and the folders above
// all projects; most of it (the candidates themselves, project folders) is never asked again.
// Forgetting it now and then keeps a home of tens of thousands of targets from holding a few
// entries per target, at the price of asking again for the few folders above them.
constexpr std::size_t CANDIDATES_PER_MEMORY = 4096;

}  // namespace

struct CandidateGuard::State {
  GuardSetting setting;
  GuardMemory memory;
  RepositoryLocator repositories;
  std::size_t since_reset = 0;  // candidates checked since the memories were last emptied
};

CandidateGuard::CandidateGuard(const GuardPlaces& places)
    : state_(new State{GuardSetting(places), {}, {}, 0}) {}

CandidateGuard::~CandidateGuard() = default;

GuardVerdict CandidateGuard::check(const TargetDir& t, const std::string& real_path) {
  State& s = *state_;
  if (++s.since_reset > CANDIDATES_PER_MEMORY) {
    s.memory = GuardMemory();
    s.repositories.forget();
    s.since_reset = 1;
  }
  GuardVerdict v = look(s.setting, s.memory, t, real_path, nullptr);
  if (!v.excluded && !v.reason) {
    // The mount check read the devices of the candidate and of the folder holding it, which the
    // search for repositories compares on its way up: they are not read again. (A folder's path
    // as the walk spelled it names the same folder as its real path, or is no real path at all.)
    for (const fs::path& dir : {t.path, t.path.parent_path()})
      if (std::optional<std::optional<std::uint64_t>> dev = s.memory.mounts.device_of(dir))
        s.repositories.note_device(dir.native(), *dev);
    v.repositories = s.repositories.repositories_of(real_path);
  }
  return v;
}

void CandidateGuard::note_status(const fs::path& dir, bool mount_root, std::uint64_t device) {
  state_->memory.mounts.note(dir, mount_root, device);
}

void CandidateGuard::note_listed(const fs::path& dir, bool keep_marker, bool git_entry) {
  State& s = *state_;
  s.memory.markers.note(dir, keep_marker);
  s.repositories.note_git_entry(dir.native(), git_entry);
}

struct FreshGuard::Setting : GuardSetting {
  using GuardSetting::GuardSetting;
};

FreshGuard::FreshGuard(const GuardPlaces& places) : setting_(std::make_shared<const Setting>(places)) {}

FreshGuard::~FreshGuard() = default;

GuardVerdict FreshGuard::check(const TargetDir& t, const std::string& real_path, fs::path* mount) const {
  // A memory of this one look only: every folder on the way is read now.
  GuardMemory memory;
  return look(*setting_, memory, t, real_path, mount);
}

Guarded guard_targets(std::vector<TargetDir> candidates, std::vector<std::string> real_paths,
                      const GuardPlaces& places) {
  CandidateGuard guard(places);
  std::vector<GuardVerdict> verdicts;
  verdicts.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) verdicts.push_back(guard.check(candidates[i], real_paths[i]));
  return finish_guards(std::move(candidates), std::move(real_paths), verdicts, places.git);
}

Guarded finish_guards(std::vector<TargetDir> candidates, std::vector<std::string> real_paths,
                      const std::vector<GuardVerdict>& verdicts, const fs::path& git) {
  // The other guards' kept folders first, in order; git's for all the survivors at once after.
  // The survivors are gathered at the front of the lists they came in, and those offered at the
  // front again: a scan of many targets never holds two lists of them at once.
  Guarded out;
  std::vector<std::vector<fs::path>> repositories;
  repositories.reserve(candidates.size());
  std::size_t survivors = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    TargetDir& t = candidates[i];
    const GuardVerdict& v = verdicts[i];
    if (v.excluded) continue;
    t.under_scan_root = v.under_scan_root;
    if (v.reason) {
      out.kept.push_back(KeptDir{std::move(t.path), t.kind, *v.reason});
      continue;
    }
    if (survivors != i) {
      candidates[survivors] = std::move(t);
      real_paths[survivors] = std::move(real_paths[i]);
    }
    repositories.push_back(v.repositories);
    ++survivors;
  }
  candidates.resize(survivors);
  real_paths.resize(survivors);

  std::vector<GitAnswer> answers = git_answers_in(real_paths, repositories, git);
  std::vector<std::string>().swap(real_paths);
  std::vector<std::vector<fs::path>>().swap(repositories);
  std::size_t offered = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    TargetDir& t = candidates[i];
    switch (answers[i].state) {
      case GitAnswer::State::Tracked:
        out.kept.push_back(KeptDir{std::move(t.path), t.kind, KeepReason::GitTracked});
        break;
      case GitAnswer::State::Unreadable:
        out.kept.push_back(KeptDir{std::move(t.path), t.kind, KeepReason::GitUnreadable, std::move(answers[i].why)});
        break;
      case GitAnswer::State::Untracked:
        if (offered != i) candidates[offered] = std::move(t);
        ++offered;
        break;
    }
  }
  candidates.resize(offered);
  out.offered = std::move(candidates);
  return out;
}

std::optional<std::string> ownership_refusal(const TargetDir& target, uid_t user) {
  if (target.under_scan_root) return std::nullopt;
  struct stat st {};
  if (::lstat(target.path.c_str(), &st) != 0 || st.st_uid == user) return std::nullopt;
  return "owned by another user (uid " + std::to_string(st.st_uid) + ") and outside the scan roots; nothing was removed";
}

}  // namespace druvo
