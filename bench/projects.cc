/*
 * Fills a project folder with the manifests, sources and build artifacts that fit its kind.
 * `draw_kind` turns one random number into a kind, and `write_project` hands the folder to the
 * writer for that kind, which first lays down the files common to all projects and then its own.
 * Artifacts are mostly behind percentage tests, so projects of one kind differ in which they hold
 * as well as in size. The writers share the caller's `Rng`, so a draw added, removed or moved
 * changes what is written after it.
 */
#include "bench/projects.h"

#include <string>

#include "bench/artifacts.h"
#include "bench/names.h"

namespace druvo::bench {

namespace {

// Typed as 64-bit so that products such as 8 * MiB match the parameters of `Rng::spread` without a
// narrower step between.
constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

// Each `percent` test costs one draw whatever its outcome, while the sizes behind it are drawn
// only when it passes, so an optional file that is skipped also shifts the numbers used for the
// rest of the project.
void write_common(Dir& p, std::string_view name, std::string_view ignored, Rng& rng) {
  p.text("README.md", "# " + std::string(name) + "\n\n" + std::string(rng.spread(100, 4000), 'x') + "\n");
  if (rng.percent(50)) p.file("LICENSE", rng.between(1000, 11000));
  p.text(".gitignore", std::string(ignored));
  if (rng.percent(90)) write_git(p, rng);
  if (rng.percent(20)) p.dir(".vscode").file("settings.json", rng.spread(40, 2 * KiB));
  if (rng.percent(30)) p.dir(".github").dir("workflows").file("ci.yml", rng.spread(300, 4 * KiB));
  // Now and then a loop and a link whose target is gone, as old checkouts collect them.
  if (rng.percent(4)) p.link("self", ".");
  // The path climbs out of the project to a sibling. The word lists hold nothing ending in
  // "-gone", so a project named by `two_words` alone cannot turn up there and make the link valid.
  if (rng.percent(4)) p.link("old-checkout", "../" + names::two_words(rng) + "-gone");
}

void write_next_cache(Dir& p, Rng& rng) {
  Dir next = p.dir(".next");
  Dir cache = next.dir("cache").dir("webpack");
  for (std::string_view side : {"client-development", "server-development"}) {
    Dir d = cache.dir(side);
    // The upper bound is exclusive and small counts are favoured: the base is 4, 8 or 16 with
    // equal chance, and a number below the base is added. Base 16 with 15 added gives 31, which is
    // cut to 23, the largest count possible.
    std::uint64_t packs = rng.spread(4, 24);
    for (std::uint64_t i = 0; i < packs; ++i) d.file(std::to_string(i) + ".pack.gz", rng.spread(16 * KiB, 2 * MiB));
    d.file("index.pack.gz", rng.spread(16 * KiB, 1 * MiB));
  }
  Dir chunks = next.dir("static").dir("chunks");
  std::uint64_t files = rng.spread(8, 120);
  // The counter follows a prefix of fixed length, so two chunks get different names even if their
  // random digits were equal.
  for (std::uint64_t i = 0; i < files; ++i) chunks.file(names::hex(rng, 16) + std::to_string(i) + ".js", rng.spread(1 * KiB, 400 * KiB));
  next.file("build-manifest.json", rng.spread(1 * KiB, 16 * KiB));
}

void write_dist(Dir& p, std::string_view ext, Rng& rng) {
  Dir dist = p.dir("dist");
  std::uint64_t files = rng.spread(2, 60);
  for (std::uint64_t i = 0; i < files; ++i) dist.file("chunk-" + std::to_string(i) + "." + std::string(ext), rng.spread(1 * KiB, 2 * MiB));
}

// The four optional artifacts are drawn independently, so one project may hold several. About half
// hold none besides node_modules: 0.70 * 0.85 * 0.92 * 0.92 is roughly 0.50.
void write_node(Dir& p, std::string_view name, Rng& rng) {
  write_common(p, name, "node_modules/\ndist/\n.next/\n.turbo/\n", rng);
  p.text("package.json", "{\n  \"name\": \"" + std::string(name) + "\",\n  \"private\": true\n}\n");
  p.file("package-lock.json", rng.spread(20 * KiB, 800 * KiB));
  if (rng.percent(50)) p.file("tsconfig.json", rng.spread(200, 2 * KiB));
  write_sources(p, "src", rng.percent(60) ? "ts" : "js", rng.spread(8, 200), rng);
  write_node_modules(p, rng.spread(30, 600), rng);
  if (rng.percent(30)) write_dist(p, "js", rng);
  if (rng.percent(15)) write_next_cache(p, rng);
  if (rng.percent(8)) p.dir(".turbo").dir("cache").file(names::hex(rng, 16) + ".tar.zst", rng.spread(64 * KiB, 8 * MiB));
  if (rng.percent(8)) p.dir("build").file("bundle.js", rng.spread(64 * KiB, 4 * MiB));
}

void write_rust(Dir& p, std::string_view name, Rng& rng) {
  write_common(p, name, "/target\n", rng);
  p.text("Cargo.toml", "[package]\nname = \"" + std::string(name) + "\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
  p.file("Cargo.lock", rng.spread(2 * KiB, 200 * KiB));
  write_sources(p, "src", "rs", rng.spread(4, 150), rng);
  if (rng.percent(40)) write_sources(p, "tests", "rs", rng.spread(1, 20), rng);
  // Cargo replaces hyphens with underscores in the names of crate files, so the target folder
  // needs its own form of the name: "brisk-parser" becomes "brisk_parser". The manifest above
  // keeps the hyphen.
  std::string crate(name);
  for (char& c : crate) {
    if (c == '-') c = '_';
  }
  // The remaining tenth stand for checkouts that were never built. The link is drawn inside this
  // block because it needs the target folder to point at; about 9 in 100 Rust projects get one
  // (0.90 * 0.10).
  if (rng.percent(90)) {
    write_cargo_target(p, crate, rng);
    // A link to the biggest folder of the project, which no walk may follow.
    if (rng.percent(10)) p.link("target-link", "target");
  }
}

void write_python(Dir& p, std::string_view name, Rng& rng) {
  write_common(p, name, "__pycache__/\n*.pyc\n.venv/\ndist/\nbuild/\n.pytest_cache/\n.mypy_cache/\n.tox/\n", rng);
  p.text("pyproject.toml", "[project]\nname = \"" + std::string(name) + "\"\nversion = \"0.1.0\"\n");
  Dir src = p.dir("src");
  Dir pkg = src.dir("pkg");
  Dir pycache = pkg.dir("__pycache__");
  std::uint64_t modules = rng.spread(6, 150);
  for (std::uint64_t m = 0; m < modules; ++m) {
    // The counter keeps module names apart when the same word is picked twice. One base serves
    // both the source and its bytecode, as Python names a cached file after its module plus the
    // interpreter tag.
    std::string base = std::string(rng.pick(names::SOURCE_WORDS)) + std::to_string(m);
    pkg.file(base + ".py", rng.spread(200, 32 * KiB));
    pycache.file(base + ".cpython-311.pyc", rng.spread(200, 32 * KiB));
  }
  write_sources(p, "tests", "py", rng.spread(2, 40), rng);
  if (rng.percent(70)) write_venv(p, rng);
  write_python_caches(p, rng);
  // A tox environment is a second virtual environment in the same project, independent of the
  // .venv draw above, so a project can hold both, either or neither.
  if (rng.percent(15)) {
    p.text("tox.ini", "[tox]\nenvlist = py311\n");
    Dir env = p.dir(".tox").dir("py311");
    env.text("pyvenv.cfg", "version = 3.11.2\n");
    Dir site = env.dir("lib").dir("python3.11").dir("site-packages");
    std::uint64_t files = rng.spread(20, 400);
    for (std::uint64_t i = 0; i < files; ++i) site.file("mod" + std::to_string(i) + ".py", rng.spread(200, 32 * KiB));
  }
  if (rng.percent(20)) p.dir("dist").file(std::string(name) + "-0.1.0-py3-none-any.whl", rng.spread(8 * KiB, 2 * MiB));
}

void write_cmake(Dir& p, std::string_view name, Rng& rng) {
  write_common(p, name, "build/\n", rng);
  p.text("CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(" + std::string(name) + " CXX)\n");
  write_sources(p, "src", "cc", rng.spread(4, 200), rng);
  write_sources(p, "include", "h", rng.spread(2, 60), rng);
  // The other 15 in 100 keep only their sources, like a checkout that was never configured.
  if (rng.percent(85)) write_cmake_build(p, name, rng);
}

void write_workspace(Dir& p, std::string_view name, Rng& rng) {
  write_common(p, name, "node_modules\ndist\n.turbo\n", rng);
  p.text("package.json", "{\n  \"name\": \"" + std::string(name) + "\",\n  \"workspaces\": [\"packages/*\"]\n}\n");
  p.file("turbo.json", rng.spread(200, 2 * KiB));
  p.file("package-lock.json", rng.spread(100 * KiB, 2 * MiB));
  // The root gets the large node_modules, from 100 packages up, and each workspace package below
  // gets a small one of 3 to 29, so artifacts sit at two depths of the same project.
  write_node_modules(p, rng.spread(100, 1000), rng);
  if (rng.percent(50)) p.dir(".turbo").dir("cache").file(names::hex(rng, 16) + ".tar.zst", rng.spread(64 * KiB, 8 * MiB));
  Dir packages = p.dir("packages");
  std::uint64_t count = rng.between(2, 6);
  for (std::uint64_t i = 0; i < count; ++i) {
    // Names are taken by position rather than drawn, so two packages never share a folder: a count
    // of 3 gives main, util and config. `between` includes its upper end, so index 5 is the
    // highest read.
    Dir pkg = packages.dir(std::string(names::SOURCE_WORDS[i]));
    pkg.text("package.json", "{\n  \"name\": \"@" + std::string(name) + "/" + std::string(names::SOURCE_WORDS[i]) + "\"\n}\n");
    write_sources(pkg, "src", "ts", rng.spread(4, 80), rng);
    write_node_modules(pkg, rng.spread(3, 30), rng);
    if (rng.percent(50)) write_dist(pkg, "js", rng);
  }
}

// Projects with few or no artifacts, and folders whose names look like artifacts but that the
// rules reject (a hand-written "build", an "out" without foundry.toml, a capitalised "Build").
void write_other(Dir& p, std::string_view name, Rng& rng) {
  // Each shape has a one in five chance, and `default` stands for the value 4. A further shape
  // needs both its own case and a larger bound here, or it would never be drawn.
  switch (rng.below(5)) {
    case 0: {  // documentation and scripts, with a hand-made build folder discovery must enter
      write_common(p, name, "*.log\n", rng);
      write_sources(p, "docs", "md", rng.spread(4, 120), rng);
      write_sources(p, "scripts", "sh", rng.spread(1, 20), rng);
      Dir build = p.dir("build");
      build.file("release.sh", rng.spread(200, 4 * KiB));
      build.file("notes.md", rng.spread(200, 4 * KiB));
      if (rng.percent(50)) p.dir("Build").file("readme.txt", rng.spread(100, 1 * KiB));
      break;
    }
    case 1: {  // Go: no artifacts in the project
      write_common(p, name, "/bin\n", rng);
      p.text("go.mod", "module example.com/" + std::string(name) + "\n\ngo 1.21\n");
      p.file("go.sum", rng.spread(1 * KiB, 64 * KiB));
      write_sources(p, "internal", "go", rng.spread(4, 120), rng);
      break;
    }
    case 2: {  // Gradle: .gradle and build beside build.gradle
      write_common(p, name, ".gradle\nbuild\n", rng);
      p.text("build.gradle", "plugins { id 'java' }\n");
      p.text("settings.gradle", "rootProject.name = '" + std::string(name) + "'\n");
      write_sources(p, "src", "java", rng.spread(4, 120), rng);
      Dir gradle = p.dir(".gradle").dir("8.5");
      for (std::string_view f : {"fileHashes.bin", "executionHistory.bin", "outputFiles.bin"}) gradle.file(f, rng.spread(16 * KiB, 4 * MiB));
      Dir classes = p.dir("build").dir("classes").dir("java").dir("main");
      std::uint64_t count = rng.spread(4, 200);
      for (std::uint64_t i = 0; i < count; ++i) classes.file("C" + std::to_string(i) + ".class", rng.spread(400, 32 * KiB));
      break;
    }
    case 3: {  // Zig: zig-out and .zig-cache beside build.zig
      write_common(p, name, "zig-out/\n.zig-cache/\n", rng);
      p.text("build.zig", "const std = @import(\"std\");\n");
      write_sources(p, "src", "zig", rng.spread(2, 40), rng);
      p.dir("zig-out").dir("bin").file(std::string(name), rng.spread(256 * KiB, 8 * MiB));
      Dir objects = p.dir(".zig-cache").dir("o");
      std::uint64_t count = rng.spread(4, 60);
      // Each object file gets a folder of its own, so this shape yields many directories with a
      // single entry, unlike the flat class folder of the Gradle case.
      for (std::uint64_t i = 0; i < count; ++i) objects.dir(names::hex(rng, 32) + std::to_string(i)).file("out.o", rng.spread(4 * KiB, 1 * MiB));
      break;
    }
    default: {  // data work: an "out" folder that belongs to no Foundry project
      write_common(p, name, "", rng);
      write_sources(p, "notebooks", "ipynb", rng.spread(2, 30), rng);
      Dir out = p.dir("out");
      std::uint64_t count = rng.spread(2, 40);
      for (std::uint64_t i = 0; i < count; ++i) out.file("result-" + std::to_string(i) + ".csv", rng.spread(1 * KiB, 4 * MiB));
      break;
    }
  }
}

}  // namespace

// The bounds are cumulative, so each weight is the gap to the bound before it: 30, 12, 14, 8, 4
// and the remaining 32. A draw of 41 gives Rust and 42 gives Python. Changing one weight means
// moving the later bounds too, or its neighbour absorbs the difference.
ProjectKind draw_kind(Rng& rng) {
  std::uint64_t r = rng.below(100);
  if (r < 30) return ProjectKind::Node;
  if (r < 42) return ProjectKind::Rust;
  if (r < 56) return ProjectKind::Python;
  if (r < 64) return ProjectKind::CMake;
  if (r < 68) return ProjectKind::Workspace;
  return ProjectKind::Other;
}

// `name` goes unescaped into JSON, TOML and build scripts and also serves as a file name, so it
// must hold no quotes, backslashes or slashes. The switch has no default, so a new kind needs its
// own case or its folder stays empty.
void write_project(Dir& project, ProjectKind kind, std::string_view name, Rng& rng) {
  switch (kind) {
    case ProjectKind::Node: write_node(project, name, rng); break;
    case ProjectKind::Rust: write_rust(project, name, rng); break;
    case ProjectKind::Python: write_python(project, name, rng); break;
    case ProjectKind::CMake: write_cmake(project, name, rng); break;
    case ProjectKind::Workspace: write_workspace(project, name, rng); break;
    case ProjectKind::Other: write_other(project, name, rng); break;
  }
}

}  // namespace druvo::bench
