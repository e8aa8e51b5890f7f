/*
 * Builds the list of artifact folders that may be offered for removal. `plan_scan` first settles
 * the roots, mounts and exclusions; the walk of the roots then fills the list, and
 * `add_fixed_places` appends what lies at known places. Each candidate is vetted, duplicates are
 * dropped by canonical path with the earlier one winning, and the guards decide what is offered
 * and what is kept back. The steps pass parallel lists that share an index, so a change that drops
 * or reorders entries in one must do the same in the others. Identities are read last, on the
 * final list.
 */
#include "core/discover.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/discover_walk.h"
#include "core/home.h"
#include "core/nesting.h"
#include "core/probe.h"
#include "core/roots.h"
#include "core/rules.h"
#include "core/simulators.h"
#include "core/text.h"
#include "core/tool_caches.h"
#include "core/toolchains.h"

namespace druvo {

namespace fs = std::filesystem;

namespace {

// Nothing when the path cannot be resolved, for example because it is missing; the error code
// keeps that from throwing.
std::optional<fs::path> canonical_of(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return c;
}

void add_tmp_targets(std::vector<TargetDir>& out, const fs::path& tmp) {
  std::error_code ec;
  // Opening and stepping both report through `ec`, so a missing or unreadable folder adds nothing,
  // and an error midway keeps what was found before it.
  for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    // The name is tested first because it needs no further file access; the folder's content still
    // has to confirm it below.
    if (!is_tmp_target_name(utf8_lossy(p.filename().native()))) continue;
    if (probe::is_real_dir(p) && roots::is_cargo_target(p)) roots::push_dir(out, p, TargetKind::TmpTarget);
  }
}

// Looks at two levels, the subfolders and their own subfolders. A match on the first level does
// not end the search below it, so an outer and an inner target can both be listed.
void add_cargo_target_folder(std::vector<TargetDir>& out, const fs::path& home) {
  for (const fs::path& s : probe::subfolders(home / ".cargo-target")) {
    if (roots::is_cargo_target(s)) roots::push_dir(out, s, TargetKind::Target);
    for (const fs::path& t : probe::subfolders(s))
      if (roots::is_cargo_target(t)) roots::push_dir(out, t, TargetKind::Target);
  }
}

// The cache tables name places that need not exist on this machine, so each is tested before it is
// listed.
void add_if_real_dir(std::vector<TargetDir>& out, const fs::path& p) {
  if (probe::is_real_dir(p)) roots::push_dir(out, p, TargetKind::Cache);
}

void add_named_subfolders(std::vector<TargetDir>& out, const fs::path& dir, std::string_view suffix) {
  for (const fs::path& s : probe::subfolders(dir)) {
    // The suffix keeps its leading space or dot: "iOS DeviceSupport" matches " DeviceSupport", a
    // folder named just "DeviceSupport" does not. Names that are not valid UTF-8 are passed over.
    std::string name = s.filename().native();
    if (is_valid_utf8(name) && name.ends_with(suffix)) roots::push_dir(out, s, TargetKind::Cache);
  }
}

void add_caches(std::vector<TargetDir>& out, const fs::path& home, const DiscoverPlaces& places) {
  for (std::string_view rel : HOME_CACHES) add_if_real_dir(out, home / rel);
  for (const fs::path& p : places.absolute_caches) add_if_real_dir(out, p);
  for (std::string_view rel : XDG_CACHES) add_if_real_dir(out, home / rel);
  for (std::string_view rel : SHARED_CACHES) add_if_real_dir(out, home / rel);
  // These may repeat a row above, as when $GOMODCACHE names ~/go/pkg/mod. Nothing is compared
  // here; `keep_distinct` later drops the second find.
  for (const fs::path& p : places.moved_caches) add_if_real_dir(out, p);
  add_named_subfolders(out, home / "Library/Developer/Xcode", " DeviceSupport");
  add_named_subfolders(out, home / "Library/Caches", ".ShipIt");
  // Just the registry is offered, as the Cargo home also holds installed programs and settings.
  if (places.cargo_home) add_if_real_dir(out, *places.cargo_home / "registry");
  for (const fs::path& device : probe::subfolders(simulators::devices_folder(home)))
    add_if_real_dir(out, device / "data/Library/Caches");
  for (const fs::path& p : tool_caches::caches(home, places.tool_env)) add_if_real_dir(out, p);
  // One folder per IDE product and version, each re-indexed on its own.
  for (const fs::path& folder : tool_caches::jetbrains_folders(home))
    for (const fs::path& product : probe::subfolders(folder)) roots::push_dir(out, product, TargetKind::Cache);
}

// Poetry keeps a project's environment outside the project, named after it; each is offered like
// a project's own ".venv", on the same evidence.
void add_poetry_envs(std::vector<TargetDir>& out, const fs::path& home, const DiscoverPlaces& places) {
  // Name and pyvenv.cfg must both be there, so another folder kept beside the environments is not
  // taken for one.
  for (const fs::path& folder : tool_caches::poetry_env_folders(home, places.tool_env))
    for (const fs::path& env : probe::subfolders(folder))
      if (tool_caches::is_poetry_env_name(env.filename().native()) && probe::is_file(env / "pyvenv.cfg"))
        roots::push_dir(out, env, TargetKind::Build);
}

// Whether a folder named node_modules encloses `path`: everything in one belongs to an installed
// package (a configured root inside one, say), never to a project.
bool inside_node_modules(const fs::path& path) {
  std::vector<std::string_view> parts = path_components(path);
  // The last component is left out so that a node_modules folder is not taken to enclose itself:
  // /p/node_modules passes, /p/node_modules/x/dist does not.
  if (!parts.empty()) parts.pop_back();
  return std::find(parts.begin(), parts.end(), "node_modules") != parts.end();
}

}  // namespace

// The canonical path serves as the key alone, while the configured spelling is what is returned.
// If /b links to /a and both are configured, the one listed first stays. A root that cannot be
// resolved is dropped.
std::vector<fs::path> distinct_roots(const std::vector<fs::path>& scan_dirs) {
  std::vector<fs::path> roots;
  std::set<fs::path> seen;
  for (const fs::path& dir : scan_dirs) {
    std::optional<fs::path> c = canonical_of(dir);
    if (c && seen.insert(*c).second) roots.push_back(dir);
  }
  std::erase_if(roots, [](const fs::path& r) { return simulators::is_device_fs(r); });
  return roots;
}

// The order of these steps matters. The roots are probed first, so that resolving paths in
// `distinct_roots` touches just those that answered and cannot hang on a silent one. The mount
// table comes before the exclusions, which are built with a pointer to it, and the bounds need the
// roots, exclusions and table together.
ScanPlan plan_scan(const Config& config, const DiscoverPlaces& places) {
  ScanPlan plan;
  root_probe::Answers answers = root_probe::probe(config.scan_dirs, places.patience);
  plan.not_answering = std::move(answers.silent);
  plan.roots = distinct_roots(answers.answering);
  plan.mounts = std::make_shared<const mounts::MountTable>(mounts::MountTable::read(places.mountinfo));
  plan.exclusions = std::make_shared<const Exclusions>(config.exclude_dirs, places.home, plan.mounts.get());
  // The bounds are asked about a root by its position in `plan.roots`, so that list must not be
  // reordered or shortened afterwards.
  plan.bounds = discover_walk::Bounds(plan.roots, plan.exclusions, *plan.mounts);
  return plan;
}

// Reuses the roots and the mount table the plan already holds, so the guards judge by the same
// view as the walk.
GuardPlaces guard_places(const ScanPlan& plan, const Config& config, const DiscoverPlaces& places) {
  return GuardPlaces{plan.roots, places.home, config.exclude_dirs, places.user, places.git, plan.mounts};
}

void add_fixed_places(std::vector<TargetDir>& out, const Config& config, const DiscoverPlaces& places,
                      const ScanPlan& plan) {
  if (config.scans(ArtifactGroup::Rust)) {
    add_tmp_targets(out, places.tmp);
    if (places.home) add_cargo_target_folder(out, *places.home);
  }
  if (config.scans(ArtifactGroup::Caches) && places.home) add_caches(out, *places.home, places);
  if (config.scans(ArtifactGroup::Toolchains)) {
    const discover_walk::Bounds& bounds = plan.bounds;
    // Holds a reference to the plan's bounds, which is enough because the callback is used within
    // this call.
    toolchains::PassOver pass_over = [&bounds](std::size_t root, const fs::path& dir) {
      return bounds.mount_at(dir, root) != nullptr || bounds.excluded(dir, root);
    };
    std::vector<fs::path> walked;
    // An excluded root becomes an empty path instead of being left out, because `pass_over`
    // receives a position and hands it to the bounds. With roots A, B, C and B excluded, the list
    // is A, empty, C, and C is still number 2; without the gap it would be judged by B's bounds.
    for (std::size_t i = 0; i < plan.roots.size(); ++i)
      walked.push_back(bounds.root_excluded(i) ? fs::path() : plan.roots[i]);
    for (const fs::path& t : toolchains::removable_in(places.rustup_home, walked, config.max_depth, pass_over))
      roots::push_dir(out, t, TargetKind::Toolchain);
  }
  if (config.scans(ArtifactGroup::Simulators)) simulators::collect(out, places.home, places.xcrun);
  if (config.scans(ArtifactGroup::BuildOutput) && places.home) add_poetry_envs(out, *places.home, places);
}

std::optional<Vetted> vet(const TargetDir& candidate, CanonicalPaths& paths, bool parent_listed,
                          std::optional<std::uint64_t> folder_device) {
  // Works on the path's text alone, so it comes before the resolving, which has to ask the file
  // system.
  if (inside_node_modules(candidate.path)) return std::nullopt;
  // Resolving also drops a folder that vanished since it was found.
  std::optional<CanonicalPaths::Resolved> resolved = paths.resolve(candidate.path, parent_listed, folder_device);
  if (!resolved) return std::nullopt;
  return Vetted{std::move(resolved->canonical), resolved->device};
}

// Compacts `targets` in place and leaves `vetted` as it is, so the returned indices are what links
// the two from here on. With four targets where number 1 failed vetting and number 3 repeats
// number 0, the answer is 0 and 2: target 2 moves to slot 1 and the list is cut to two.
std::vector<std::size_t> keep_distinct(std::vector<TargetDir>& targets,
                                       const std::vector<std::optional<Vetted>>& vetted) {
  // The set holds views into the strings of `vetted`, so those must not be moved or changed while
  // it is in use.
  std::unordered_set<std::string_view> seen;  // canonical paths are plain strings: equal iff the same
  seen.reserve(targets.size());
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // The first test must stay first: an entry that failed vetting has no canonical path to look
    // at.
    if (!vetted[i] || !seen.insert(vetted[i]->canonical).second) continue;
    // Skipped while nothing has been dropped yet, since the target would then be moved onto
    // itself.
    if (kept.size() != i) targets[kept.size()] = std::move(targets[i]);
    kept.push_back(i);
  }
  targets.resize(kept.size());
  return kept;
}

// Moves the strings out, so it runs once and after `keep_distinct`, which still has to read them.
// The result is indexed like the compacted targets.
std::vector<std::string> canonical_paths(std::vector<std::optional<Vetted>>& vetted, const std::vector<std::size_t>& kept) {
  std::vector<std::string> out;
  out.reserve(kept.size());
  for (std::size_t i : kept) out.push_back(std::move(vetted[i]->canonical));
  return out;
}

// Both lists are consumed and must have the same length and order. The result carries the offered
// and the kept folders; the caller adds what the walk did not search and which roots did not
// answer.
Discovery guard(std::vector<TargetDir> candidates, std::vector<std::string> canonical, const GuardPlaces& places) {
  Guarded guarded = guard_targets(std::move(candidates), std::move(canonical), places);
  Discovery found;
  found.targets = std::move(guarded.offered);
  found.kept = std::move(guarded.kept);
  return found;
}

// Without a plan, the roots are resolved again here, with no probe of whether they answer, and the
// table is the system's own.
GuardPlaces guard_places(const Config& config, const DiscoverPlaces& places) {
  return GuardPlaces{distinct_roots(config.scan_dirs), places.home, config.exclude_dirs, places.user, places.git,
                     mounts::system_table()};
}

// Fields not set here keep the defaults of the struct, such as the xcrun and git programs and the
// mount table's path.
DiscoverPlaces DiscoverPlaces::standard() {
  DiscoverPlaces p;
  p.home = home_dir();
  p.cargo_home = toolchains::cargo_home();
  p.rustup_home = toolchains::rustup_home();
  p.user = ::geteuid();
  // The shared temporary folder can be moved (tests of the built programs point it at a fixture,
  // so they never see, or remove, what other programs keep in /tmp).
  if (const char* tmp = std::getenv("DRUVO_TMP_DIR"); tmp != nullptr && *tmp != '\0') p.tmp = tmp;
  p.moved_caches = moved_caches_from_env();
  p.tool_env = tool_caches::read_env([](const char* name) { return std::getenv(name); });
  return p;
}

std::vector<fs::path> moved_caches_from_env() {
  auto absolute = [](const char* value) -> std::optional<fs::path> {
    // An empty value is refused by the same test, as its first character is the terminator.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return fs::path(value);
  };
  std::vector<fs::path> out;
  // $GOMODCACHE wins over $GOPATH, but a relative or empty one counts as unset and $GOPATH is
  // still asked.
  if (std::optional<fs::path> mod = absolute(std::getenv("GOMODCACHE"))) {
    out.push_back(*mod);
  } else if (const char* gopath = std::getenv("GOPATH")) {
    // Go keeps its modules under the first entry of the list.
    std::string first(gopath, std::strcspn(gopath, ":"));
    // For "/a:/b" this adds /a/pkg/mod. For ":/b" the first entry is empty and nothing is added;
    // the later entries are not tried.
    if (std::optional<fs::path> p = absolute(first.c_str())) out.push_back(*p / "pkg/mod");
  }
  if (std::optional<fs::path> ccache = absolute(std::getenv("CCACHE_DIR"))) out.push_back(*ccache);
  return out;
}

// An empty answer makes `discover_guarded` skip the walk of the roots altogether.
std::vector<std::string> walk_types(const Config& config) {
  std::vector<std::string> types;
  for (const ArtifactName& a : ARTIFACT_DIRS)
    if (config.scans(group(a.kind))) types.emplace_back(a.name);
  if (config.scans(ArtifactGroup::BuildOutput)) types.emplace_back(ANY_BUILD_TYPE);
  return types;
}

// "app-target" and "app-target-2" match, while a bare "target" or "app-targets" does not.
bool is_tmp_target_name(std::string_view name) {
  return name.starts_with("cc-target-") || name.ends_with("-target") ||
         name.find("-target-") != std::string_view::npos;
}

std::vector<TargetDir> scan_discover(const Config& config) {
  return scan_discover(config, DiscoverPlaces::standard());
}

std::vector<TargetDir> scan_discover(const Config& config, const DiscoverPlaces& places) {
  return discover_guarded(config, places).targets;
}

Discovery discover_guarded(const Config& config) { return discover_guarded(config, DiscoverPlaces::standard()); }

Discovery discover_guarded(const Config& config, const DiscoverPlaces& places) {
  ScanPlan plan = plan_scan(config, places);
  std::vector<TargetDir> out;
  // Stays empty when the walk is skipped, as nothing else here fills it.
  std::vector<discover_walk::NotSearched> not_searched;
  if (std::vector<std::string> types = walk_types(config); !types.empty())
    out = discover_walk::walk_roots(plan.roots, types, config.max_depth, plan.bounds, &not_searched);
  // Appended after the walk's finds, so a folder reached both ways keeps the walk's entry and kind
  // when duplicates are dropped.
  add_fixed_places(out, config, places, plan);

  std::vector<std::optional<Vetted>> vetted;
  vetted.reserve(out.size());
  // One resolver serves the whole loop, so folders resolved for one candidate can be reused for
  // the next.
  CanonicalPaths paths;
  for (const TargetDir& t : out) vetted.push_back(vet(t, paths));
  std::vector<std::size_t> kept = keep_distinct(out, vetted);
  std::vector<std::string> canonical = canonical_paths(vetted, kept);
  Discovery found = guard(std::move(out), std::move(canonical), guard_places(plan, config, places));
  found.not_searched = std::move(not_searched);
  // Taken out of the plan only now, after its last use as a whole.
  found.not_answering = std::move(plan.not_answering);
  // Read once the list is final, as removal will check it.
  for (TargetDir& t : found.targets) t.id = dir_id(t.path);
  return found;
}

}  // namespace druvo
