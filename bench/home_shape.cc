/*
 * Builds a whole home from a seed in phases. For the standard shape the main thread draws a list
 * of project slots and makes the roots and organisation folders, worker threads then fill the
 * projects, and the main thread ends with caches, personal files and links. The many-small shape
 * makes its batch folders first and has workers fill them in the same way. Workers share a counter
 * and read-only inputs, and each writes through its own fork of the writer, merged after the
 * threads are joined. Folders that projects share must exist before the workers start.
 */
#include "bench/home_shape.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/artifacts.h"
#include "bench/names.h"
#include "bench/projects.h"
#include "bench/rng.h"

namespace druvo::bench {

namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

// Random streams: 0 lays out the projects, 1 the rest of the home, 1000 + i project i.
constexpr std::uint64_t LAYOUT_STREAM = 0;
constexpr std::uint64_t HOME_STREAM = 1;
// Project indexes run upwards from here without a limit, so a new stream needs a number below this
// one.
constexpr std::uint64_t PROJECT_STREAM = 1000;

// The roots are among the folder names druvo probes for scan roots by default.
constexpr std::string_view ROOTS[] = {"Projects", "code", "src"};

// A project that is planned but not yet written. Its position in the vector also picks its random
// stream, so reordering the slots changes what the projects contain.
struct Slot {
  std::size_t root = 0;
  std::string org;  // empty: directly in the root
  std::string name;
  ProjectKind kind = ProjectKind::Other;
};

std::vector<Slot> lay_out(std::uint64_t seed, std::uint64_t count) {
  Rng rng(seed, LAYOUT_STREAM);
  std::vector<Slot> slots;
  std::set<std::string> taken;
  for (std::uint64_t i = 0; i < count; ++i) {
    Slot s;
    std::uint64_t r = rng.below(100);
    // 55, 30 and 15 percent: 54 gives root 0, 84 root 1 and 85 root 2.
    s.root = r < 55 ? 0 : (r < 85 ? 1 : 2);
    if (s.root < 2 && rng.percent(25)) s.org = std::string(rng.pick(names::ORGS));
    s.name = names::two_words(rng);
    std::string key = std::to_string(s.root) + "/" + s.org + "/" + s.name;
    // Two slots with the same path would have two workers writing into one folder. A clash draws
    // fresh words and adds a number, first -2, then -3; the key holds root and organisation
    // because equal names are fine in different folders.
    for (int n = 2; taken.count(key) != 0; ++n) {
      s.name = names::two_words(rng) + "-" + std::to_string(n);
      key = std::to_string(s.root) + "/" + s.org + "/" + s.name;
    }
    taken.insert(key);
    // The first slots take the kinds in turn, so a count of at least ALL_KINDS.size() holds each
    // kind once before chance decides.
    s.kind = i < ALL_KINDS.size() ? ALL_KINDS[i] : draw_kind(rng);
    slots.push_back(std::move(s));
  }
  return slots;
}

// Files spread over two levels of hash-named folders, as content-addressed caches keep them.
void write_fanned(Dir dir, std::uint64_t files, unsigned digits, std::uint64_t lo, std::uint64_t hi, Rng& rng) {
  std::map<std::string, std::map<std::string, std::vector<std::uint64_t>>> fans;
  // Grouping first lets each folder be made once and then filled. The draws in this line run from
  // left to right under C++17 rules, and the maps are walked in sorted order, so a seed gives the
  // same files. One digit per level allows 16 × 16 = 256 inner folders.
  for (std::uint64_t i = 0; i < files; ++i) fans[names::hex(rng, digits)][names::hex(rng, digits)].push_back(rng.spread(lo, hi));
  for (auto& [a, inner] : fans) {
    Dir first = dir.dir(a);
    for (auto& [b, sizes] : inner) {
      Dir second = first.dir(b);
      for (std::uint64_t size : sizes) second.file(names::hex(rng, 40), size);
    }
  }
}

void write_caches(Dir& home, double scale, Rng& rng) {
  // Rounds the scaled count but keeps at least four: n(300) at scale 0.001 is 0.3, rounds to 0 and
  // becomes 4.
  auto n = [scale](double at_scale_1) {
    return std::max<std::uint64_t>(4, static_cast<std::uint64_t>(std::llround(at_scale_1 * scale)));
  };
  Dir cache = home.dir(".cache");
  Dir pip = cache.dir("pip").dir("http-v2");
  write_fanned(std::move(pip), n(4000), 1, 512, 256 * KiB, rng);
  Dir go = cache.dir("go-build");
  write_fanned(std::move(go), n(8000), 1, 100, 64 * KiB, rng);
  Dir yarn = cache.dir("yarn").dir("v6");
  for (std::uint64_t i = 0, count = n(120); i < count; ++i) {
    std::string name = i < names::NPM.size() ? std::string(names::NPM[i]) : "pkg-" + std::to_string(i);
    Dir entry = yarn.dir("npm-" + name + "-1.0." + std::to_string(i) + "-" + names::hex(rng, 40) + "-integrity");
    Dir pkg = entry.dir("node_modules").dir(name);
    pkg.text("package.json", "{\"name\": \"" + name + "\"}\n");
    write_sources(pkg, "lib", "js", rng.spread(2, 40), rng);
  }
  // Caches druvo does not know: they are measured with the home but never discovered.
  write_fanned(cache.dir("thumbnails"), n(600), 2, 2 * KiB, 40 * KiB, rng);
  write_fanned(cache.dir("mozilla").dir("firefox").dir("cache2"), n(2000), 1, 200, 256 * KiB, rng);
  // A loop back to the home folder; walks must not follow it.
  cache.link("home", "..");

  Dir npm = home.dir(".npm").dir("_cacache");
  write_fanned(npm.dir("content-v2").dir("sha512"), n(5000), 2, 200, 256 * KiB, rng);
  write_fanned(npm.dir("index-v5"), n(2000), 2, 200, 2 * KiB, rng);

  Dir registry = home.dir(".cargo").dir("registry");
  const std::string index = "index.crates.io-6f17d22bba15001f";
  Dir crates = registry.dir("cache").dir(index);
  for (std::uint64_t i = 0, count = n(300); i < count; ++i) {
    crates.file(std::string(rng.pick(names::CRATES)) + "-1." + std::to_string(i) + ".0.crate", rng.spread(4 * KiB, 1 * MiB));
  }
  Dir sources = registry.dir("src").dir(index);
  for (std::uint64_t i = 0, count = n(150); i < count; ++i) {
    Dir crate = sources.dir(std::string(rng.pick(names::CRATES)) + "-1." + std::to_string(i) + ".0");
    crate.text("Cargo.toml", "[package]\n");
    write_sources(crate, "src", "rs", rng.spread(2, 60), rng);
  }
  write_fanned(registry.dir("index").dir(index).dir(".cache"), n(500), 1, 200, 16 * KiB, rng);
}

void write_personal(Dir& home, double scale, Rng& rng) {
  home.text(".bashrc", "# ~/.bashrc\nexport PATH=\"$HOME/.cargo/bin:$PATH\"\n");
  home.text(".profile", "# ~/.profile\n");
  home.text(".gitconfig", "[user]\n\tname = Bench User\n");
  home.dir(".config").dir("Code").dir("User").file("settings.json", rng.spread(100, 4 * KiB));
  Dir docs = home.dir("Documents");
  std::uint64_t count = std::max<std::uint64_t>(4, static_cast<std::uint64_t>(std::llround(300 * scale)));
  std::vector<Dir> folders;
  for (std::string_view f : {"invoices", "papers", "notes"}) folders.push_back(docs.dir(f));
  for (std::uint64_t i = 0; i < count; ++i) {
    static constexpr std::string_view EXT[] = {".pdf", ".md", ".png", ".txt"};
    folders[rng.below(folders.size())].file("doc-" + std::to_string(i) + std::string(EXT[rng.below(4)]),
                                            rng.spread(1 * KiB, 4 * MiB));
  }
}

// Links between roots: to a large folder, a self loop and a two-link loop.
void write_root_links(Dir& home, const std::vector<Slot>& slots) {
  Dir projects = home.enter(ROOTS[0]);
  // Links the first Node project that sits directly in the root; no link is made when there is
  // none. The target is a bare name, so it resolves beside the link.
  for (const Slot& s : slots) {
    if (s.root == 0 && s.org.empty() && s.kind == ProjectKind::Node) {
      projects.link("current", s.name);
      break;
    }
  }
  Dir code = home.enter(ROOTS[1]);
  code.link("all-projects", "../Projects");
  code.link("loop", ".");
  Dir src = home.enter(ROOTS[2]);
  src.link("a-loop", "b-loop");
  src.link("b-loop", "a-loop");
}

// Workers take slot numbers from a shared counter, so each slot goes to one worker and a slow
// project holds up just that one. Contents depend on the seed and the slot number, not on which
// worker writes them.
void write_projects(TreeWriter& writer, const std::vector<Slot>& slots, std::uint64_t seed, unsigned jobs) {
  std::atomic<std::size_t> next{0};
  auto work = [&](TreeWriter& w) {
    Dir home = w.root();
    for (std::size_t i = next.fetch_add(1); i < slots.size() && !w.failed(); i = next.fetch_add(1)) {
      const Slot& s = slots[i];
      Dir root = home.enter(ROOTS[s.root]);
      Dir parent = s.org.empty() ? std::move(root) : root.enter(s.org);
      Dir project = parent.dir(s.name);
      Rng rng(seed, PROJECT_STREAM + i);
      write_project(project, s.kind, s.name, rng);
    }
  };
  std::vector<std::unique_ptr<TreeWriter>> forks;
  for (unsigned j = 0; j < std::max(1u, jobs); ++j) forks.push_back(writer.fork());
  std::vector<std::thread> threads;
  for (auto& f : forks) threads.emplace_back(work, std::ref(*f));
  // The workers end before the merge, so the main writer is not changed while they run, and the
  // counter and slots they refer to outlive them.
  for (auto& t : threads) t.join();
  // Merged in fork order, so that a recorded listing is the same for any thread timing only
  // when one job runs; counts are the same for any number of jobs.
  for (auto& f : forks) writer.merge(*f);
}

// One small JavaScript project: a manifest, a source file and a node_modules folder of three
// small files (a lock file and one package), as `npm install` of a single dependency leaves it.
void write_small_project(Dir& project, std::string_view name, Rng& rng) {
  project.text("package.json", "{\n  \"name\": \"" + std::string(name) +
                                   "\",\n  \"dependencies\": { \"left-pad\": \"^1.3.0\" }\n}\n");
  project.dir("src").file("index.js", rng.spread(200, 4 * KiB));
  Dir modules = project.dir("node_modules");
  modules.text(".package-lock.json", "{\n  \"name\": \"" + std::string(name) + "\",\n  \"lockfileVersion\": 3\n}\n");
  Dir pad = modules.dir("left-pad");
  pad.text("package.json", "{\n  \"name\": \"left-pad\",\n  \"version\": \"1.3.0\"\n}\n");
  pad.file("index.js", rng.spread(400, 2 * KiB));
}

void generate_many_small(TreeWriter& writer, const GenOptions& options) {
  std::uint64_t count = options.projects ? *options.projects : small_project_count(options.scale);
  Dir home = writer.root();
  Dir projects = home.dir(ROOTS[0]);
  // Rounds up: 1,001 projects give 1,500 / 500 = 3 folders, 1,000 give 1,499 / 500 = 2.
  std::uint64_t folders = (count + SMALL_PROJECTS_PER_FOLDER - 1) / SMALL_PROJECTS_PER_FOLDER;
  auto folder_name = [](std::uint64_t f) { return "batch-" + std::to_string(f); };
  // Made here by one thread, because the workers enter these folders and do not create them.
  for (std::uint64_t f = 0; f < folders; ++f) projects.dir(folder_name(f));
  if (writer.failed()) return;

  std::atomic<std::uint64_t> next{0};
  auto work = [&](TreeWriter& w) {
    Dir root = w.root().enter(ROOTS[0]);
    for (std::uint64_t i = next.fetch_add(1); i < count && !w.failed(); i = next.fetch_add(1)) {
      Dir folder = root.enter(folder_name(i / SMALL_PROJECTS_PER_FOLDER));
      std::string name = "app-" + std::to_string(i);
      Dir project = folder.dir(name);
      Rng rng(options.seed, PROJECT_STREAM + i);
      write_small_project(project, name, rng);
    }
  };
  std::vector<std::unique_ptr<TreeWriter>> forks;
  for (unsigned j = 0; j < std::max(1u, options.jobs); ++j) forks.push_back(writer.fork());
  std::vector<std::thread> threads;
  for (auto& f : forks) threads.emplace_back(work, std::ref(*f));
  for (auto& t : threads) t.join();
  for (auto& f : forks) writer.merge(*f);
}

}  // namespace

std::optional<Shape> shape_named(std::string_view word) {
  if (word == "standard") return Shape::Standard;
  if (word == "many-small") return Shape::ManySmall;
  return std::nullopt;
}

std::uint64_t small_project_count(double scale) {
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(20'000.0 * scale)));
}

// The floor matters to lay_out, which needs that many slots to place each kind: scale 0.001 rounds
// to 0 and is raised to it.
std::uint64_t project_count(double scale) {
  auto n = static_cast<std::uint64_t>(std::llround(330.0 * scale));
  return std::max<std::uint64_t>(n, ALL_KINDS.size());
}

void generate_home(TreeWriter& writer, const GenOptions& options) {
  if (options.shape == Shape::ManySmall) {
    generate_many_small(writer, options);
    return;
  }
  // A given number overrides even that floor: with fewer projects than kinds, the later kinds are
  // left to no slot. Zero becomes one.
  std::vector<Slot> slots = lay_out(options.seed, options.projects ? std::max<std::uint64_t>(*options.projects, 1)
                                                                   : project_count(options.scale));
  Dir home = writer.root();
  // The main thread lays out the roots and organisation folders; the workers only enter them.
  std::set<std::string> orgs;
  std::vector<Dir> roots;
  for (std::string_view r : ROOTS) roots.push_back(home.dir(r));
  for (const Slot& s : slots) {
    // The key holds the root as well, since one organisation can appear under two roots; second is
    // true just the first time.
    if (!s.org.empty() && orgs.insert(std::to_string(s.root) + "/" + s.org).second) roots[s.root].dir(s.org);
  }
  if (writer.failed()) return;
  write_projects(writer, slots, options.seed, options.jobs);
  if (writer.failed()) return;
  // Its own stream, so the number of projects does not alter the caches. Caches and personal files
  // share it, and swapping the two calls would change both for a given seed.
  Rng rng(options.seed, HOME_STREAM);
  write_caches(home, options.scale, rng);
  write_personal(home, options.scale, rng);
  write_root_links(home, slots);
}

}  // namespace druvo::bench
