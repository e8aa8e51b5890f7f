// Discovery: every artifact folder the configuration asks for, with sizes still 0. Five sources,
// each switched on by one group: the walk of the scan roots, the places where Rust target folders
// gather (/tmp and ~/.cargo-target), well-known cache folders, unpinned Rust toolchains and
// simulator devices. Duplicates and paths that vanished meanwhile are dropped at the end.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include "core/canonical.h"
#include "core/config.h"
#include "core/discover_walk.h"
#include "core/guards.h"
#include "core/mounts.h"
#include "core/root_probe.h"
#include "core/scanner.h"
#include "core/tool_caches.h"

namespace druvo {

// The fixed places discovery looks at. Tests point them at fixtures.
struct DiscoverPlaces {
  std::filesystem::path tmp = "/tmp";
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> cargo_home;
  std::filesystem::path rustup_home;
  std::filesystem::path xcrun = "/usr/bin/xcrun";
  // The git program the guards ask about a repository libgit2 cannot read (looked for on PATH).
  std::filesystem::path git = DEFAULT_GIT_PROGRAM;
  // Whose folders may be offered from places outside the scan roots: the process's user.
  uid_t user = ::geteuid();
  // The absolute cache folders of the table, tested after the home-relative ones.
  std::vector<std::filesystem::path> absolute_caches = {"/opt/homebrew/var/homebrew/cache",
                                                        "/usr/local/var/homebrew/cache"};
  // Caches that the environment moves ($GOMODCACHE, $GOPATH/pkg/mod, $CCACHE_DIR), tested last.
  std::vector<std::filesystem::path> moved_caches;
  // The variables that move the model, JVM, editor and Poetry places (core/tool_caches.h).
  tool_caches::Env tool_env;
  // The mount table the walk keeps out of mounts by, read once per scan.
  std::filesystem::path mountinfo = mounts::DEFAULT_MOUNTINFO;
  // How long a scan waits for a root to answer before it goes on without it.
  std::chrono::milliseconds patience = root_probe::DEFAULT_PATIENCE;

  // The real places: the home folder, the Cargo and rustup homes, /tmp and /usr/bin/xcrun.
  static DiscoverPlaces standard();
};

// Package-manager and tool caches under the home folder, in the order they are tested.
inline constexpr std::array<std::string_view, 27> HOME_CACHES = {
    "Library/Developer/Xcode/DerivedData",
    "Library/Developer/Xcode/ModuleCache.noindex",
    "Library/Caches/org.swift.swiftpm",
    "Library/Caches/com.apple.dt.Xcode",
    "Library/Caches/Homebrew",
    "Library/Caches/pip",
    ".cache/uv",
    "Library/Caches/uv",
    "Library/Caches/go-build",
    ".gradle/caches",
    ".gradle/wrapper/dists",
    ".bun/install/cache",
    "Library/Caches/CocoaPods",
    "Library/Caches/node-gyp",
    "Library/Caches/Mozilla.sccache",
    "Library/Caches/deno",
    "Library/Caches/lima",
    "Library/Caches/ms-playwright",
    ".npm/_npx",
    "Library/Developer/CoreSimulator/Caches",
    ".npm/_cacache",
    "Library/pnpm/store",
    ".cache/pnpm",
    ".local/share/pnpm/store",
    ".pnpm-store",
    "Library/Caches/Yarn",
    ".cache/yarn",
};

// The freedesktop counterparts of the "Library/Caches" rows, tested after the absolute places.
inline constexpr std::array<std::string_view, 8> XDG_CACHES = {
    ".cache/pip",  ".cache/go-build", ".cache/node-gyp",      ".cache/sccache",
    ".cache/deno", ".cache/lima",     ".cache/ms-playwright", ".cache/Homebrew",
};

// Shared caches of JVM, Go, Bazel, C and C++, .NET, Haskell, Zig and browser-driving tools, as
// they lie on Linux, tested after the freedesktop rows.
inline constexpr std::array<std::string_view, 10> SHARED_CACHES = {
    ".m2/repository", "go/pkg/mod",      ".cache/bazel",    ".cache/ccache",   ".nuget/packages",
    ".cabal/packages", ".cache/zig",     ".cache/electron", ".cache/Cypress",  ".cache/puppeteer",
};

// The cache folders that the environment names: $GOMODCACHE, else the module folder of the
// first $GOPATH entry, and $CCACHE_DIR. Relative or empty values name nothing.
std::vector<std::filesystem::path> moved_caches_from_env();

// What discovery offers, and what its guards kept back (core/guards.h).
struct Discovery {
  std::vector<TargetDir> targets;
  std::vector<KeptDir> kept;
  // Mounts below a root the walk did not enter, in path order (core/discover_walk.h).
  std::vector<discover_walk::NotSearched> not_searched;
  // Roots left out because they did not answer in time (core/root_probe.h), in configured order.
  std::vector<std::filesystem::path> not_answering;

  Discovery() = default;
  // Targets alone, nothing kept (lets a stand-in for discovery return a plain list).
  Discovery(std::vector<TargetDir> t) : targets(std::move(t)) {}
};

// The targets that may be offered.
std::vector<TargetDir> scan_discover(const Config& config);
std::vector<TargetDir> scan_discover(const Config& config, const DiscoverPlaces& places);
// The same with the candidates the guards kept back.
Discovery discover_guarded(const Config& config);
Discovery discover_guarded(const Config& config, const DiscoverPlaces& places);

// ---- The steps of `scan_discover`, shared with the scan that measures while it discovers ----

// What a scan settles before it walks: the roots that answer (each folder once), those that did
// not, and where the walk must not go.
struct ScanPlan {
  std::vector<std::filesystem::path> roots;
  std::vector<std::filesystem::path> not_answering;
  std::shared_ptr<const mounts::MountTable> mounts;
  std::shared_ptr<const Exclusions> exclusions;
  discover_walk::Bounds bounds;
};
ScanPlan plan_scan(const Config& config, const DiscoverPlaces& places);

// The guards' places for a plan.
GuardPlaces guard_places(const ScanPlan& plan, const Config& config, const DiscoverPlaces& places);

// The configured roots the walk lists: each folder once (by its canonical path, the configured
// path kept), none inside a simulator device's file system.
std::vector<std::filesystem::path> distinct_roots(const std::vector<std::filesystem::path>& scan_dirs);

// Appends the targets found outside the walk, in their fixed order: Rust target folders in the
// temporary folder and ~/.cargo-target, the cache folders, removable toolchains, simulator
// devices and Poetry's environments, each source when its group is scanned.
// The search for pinned toolchains keeps within `plan`'s bounds and roots.
void add_fixed_places(std::vector<TargetDir>& out, const Config& config, const DiscoverPlaces& places,
                      const ScanPlan& plan);

// What a found folder keeps once it is let into the list: the path it resolves to (the same
// folder found twice resolves alike) and the device it lies on when it is a folder itself (not
// reached through a link at its end).
struct Vetted {
  std::string canonical;
  std::optional<std::uint64_t> device;
};

// The checks a found folder passes on its own, before it is measured: it does not lie inside a
// node_modules folder (everything there belongs to an installed package) and still exists.
// Nothing when it is left out. `paths` remembers resolved folders for the next candidate; each
// thread vets with its own. `parent_listed` tells that the walk just listed the candidate's
// parent (opened without following a link).
// `folder_device`, when given, tells that the walk just read the candidate as a folder (not a
// link) on that device.
std::optional<Vetted> vet(const TargetDir& candidate, CanonicalPaths& paths, bool parent_listed = false,
                          std::optional<std::uint64_t> folder_device = std::nullopt);

// Keeps, in list order, each target whose vetting passed and whose canonical path has not been
// kept before; `vetted` is indexed like `targets`. Answers the former index of every target kept.
std::vector<std::size_t> keep_distinct(std::vector<TargetDir>& targets, const std::vector<std::optional<Vetted>>& vetted);

// The canonical paths of the targets `keep_distinct` kept (`kept` as it answered), taken out of
// `vetted`.
std::vector<std::string> canonical_paths(std::vector<std::optional<Vetted>>& vetted, const std::vector<std::size_t>& kept);

// The guard pass (core/guards.h) over the distinct candidates, in their order, with their
// canonical paths (indexed alike). The targets' identities (`id`) are the caller's to read.
Discovery guard(std::vector<TargetDir> candidates, std::vector<std::string> canonical, const GuardPlaces& places);

// What the guards look at for `config` as discovery at `places` sees it: the walk's roots
// (`distinct_roots`), the home folder, the exclusions and the user. The look before a removal
// (core/second_look.h) is made from it, so that it places each target under the roots the scan
// did.
GuardPlaces guard_places(const Config& config, const DiscoverPlaces& places);

// The artifact names the walk reports under `config`, in their fixed order, then ANY_BUILD_TYPE
// when build output is scanned.
std::vector<std::string> walk_types(const Config& config);

// Whether a /tmp entry's name marks a Cargo target folder ("cc-target-…", "…-target",
// "…-target-…").
bool is_tmp_target_name(std::string_view name);

}  // namespace druvo
