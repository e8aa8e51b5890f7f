/*
 * Fills directories with made-up project trees for the benchmarks: sources, a git folder, and the
 * build output and caches of npm, Cargo, CMake and Python. Each writer takes a Dir to work
 * beneath, creates its own folders there and needs no other writer to have run first. Files whose
 * content matters get exact text, while the rest get just a name and a size. Whatever varies is
 * drawn from the caller's Rng, so adding, dropping or moving a draw changes what is drawn after
 * it.
 */
#include "bench/artifacts.h"

#include <git2.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/names.h"

namespace druvo::bench {

namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

// The index keeps names apart when a word is picked again. With ext "cc" and i = 7 the name is a
// word followed by _7.cc, so ext comes without its dot.
std::string source_name(Rng& rng, std::string_view ext, std::uint64_t i) {
  return std::string(rng.pick(names::SOURCE_WORDS)) + "_" + std::to_string(i) + "." + std::string(ext);
}

// One installed npm package: manifest, docs, code in a few folders, sometimes a command.
Dir write_package(Dir& modules, std::string_view name, bool has_bin, Rng& rng) {
  Dir pkg = modules.dir(name);
  pkg.text("package.json", "{\n  \"name\": \"" + std::string(name) + "\",\n  \"version\": \"1.0.0\"\n}\n");
  pkg.file("README.md", rng.spread(300, 6 * KiB));
  pkg.file("LICENSE", rng.between(1000, 1200));
  if (rng.percent(30)) pkg.file("CHANGELOG.md", rng.spread(1 * KiB, 16 * KiB));
  if (rng.percent(40)) pkg.file("index.d.ts", rng.spread(200, 8 * KiB));
  std::uint64_t files = rng.spread(2, 48);
  Dir code = pkg.dir(rng.percent(50) ? "lib" : "dist");
  std::vector<Dir> folders;
  // Packages of up to 12 files keep their code flat. Larger ones take words from the front of the
  // list instead of random picks, so no list entry is used twice in a package.
  std::uint64_t subfolders = files > 12 ? rng.between(1, 3) : 0;
  for (std::uint64_t s = 0; s < subfolders; ++s) folders.push_back(code.dir(std::string(names::SOURCE_WORDS[s])));
  for (std::uint64_t i = 0; i < files; ++i) {
    // A few bundles and wasm blobs among many small modules, as in real installs.
    std::uint64_t size = rng.below(1000) < 3 ? rng.spread(32 * KiB, 1 * MiB) : rng.spread(60, 6 * KiB);
    std::string file = "m" + std::to_string(i) + (rng.percent(80) ? ".js" : ".js.map");
    // The empty test has to come first, as there would be no folder to choose from. Where
    // subfolders exist, about 40 files in 100 still stay at the top.
    if (folders.empty() || rng.percent(40)) {
      code.file(file, size);
    } else {
      folders[rng.below(folders.size())].file(file, size);
    }
  }
  // This path must match the link target that write_modules_into puts into .bin.
  if (has_bin) pkg.dir("bin").file("cli.js", rng.spread(200, 8 * KiB));
  return pkg;
}

// Recursion ends after one level, because a nested call neither makes scopes nor nests again. The
// count covers this folder's packages, scoped ones included; nested copies come on top.
void write_modules_into(Dir& modules, std::uint64_t packages, bool nested, Rng& rng) {
  std::vector<std::string> bins;
  std::vector<Dir> scopes;
  for (std::uint64_t i = 0; i < packages; ++i) {
    // The index keeps made-up names unique within one folder.
    std::string name = i < names::NPM.size() ? std::string(names::NPM[i]) : "pkg-" + names::hex(rng, 4) + std::to_string(i);
    // Rolled before the scope choice, so a scoped package uses up this draw too, although it is
    // then written without a command.
    bool has_bin = rng.percent(8);
    if (!nested && rng.percent(12)) {
      // Scoped packages sit one folder deeper (node_modules/@types/node).
      std::size_t s = rng.below(names::SCOPES.size());
      while (scopes.size() <= s) scopes.push_back(modules.dir(names::SCOPES[scopes.size()]));
      // The loop above opens scopes in list order, which keeps scopes[s] the folder of SCOPES[s].
      // A first pick of s = 2 opens 0, 1 and 2, and the lower two may stay empty.
      write_package(scopes[s], name, false, rng);
      continue;
    }
    Dir pkg = write_package(modules, name, has_bin, rng);
    if (has_bin) bins.push_back(name);
    // A dependency that needs another version of a shared package keeps its own copy.
    if (!nested && rng.percent(7)) {
      // The nested call counts from 0 again, so its packages take their names from the front of
      // NPM once more.
      Dir inner = pkg.dir("node_modules");
      write_modules_into(inner, rng.between(1, 6), true, rng);
    }
  }
  // Links come last, when their targets exist, and without commands there is no .bin at all. They
  // are relative to .bin, so one level up is the folder holding the packages.
  if (!bins.empty()) {
    Dir bin = modules.dir(".bin");
    for (const std::string& name : bins) bin.link(name, "../" + name + "/bin/cli.js");
  }
}

// A crate's library files, fingerprint and optional build script all derive from one random name,
// which is what ties them together across the three folders.
void write_rust_profile(Dir& target, std::string_view profile, std::string_view crate, bool incremental,
                        Rng& rng) {
  Dir dir = target.dir(profile);
  dir.text(".cargo-lock", "");
  Dir deps = dir.dir("deps");
  Dir fingerprint = dir.dir(".fingerprint");
  Dir build = dir.dir("build");
  std::uint64_t crates = rng.spread(24, 320);
  for (std::uint64_t i = 0; i < crates; ++i) {
    std::string name = std::string(rng.pick(names::CRATES)) + "-" + names::hex(rng, 16);
    std::string lib = name;
    // Library files use underscores throughout, while fingerprint and build folders keep the
    // dashes: foo-bar-12ab gives libfoo_bar_12ab.rlib in deps and .fingerprint/foo-bar-12ab.
    for (char& c : lib) {
      if (c == '-') c = '_';
    }
    deps.file("lib" + lib + ".rlib", rng.spread(4 * KiB, 128 * KiB));
    deps.file("lib" + lib + ".rmeta", rng.spread(2 * KiB, 128 * KiB));
    deps.file(lib + ".d", rng.spread(200, 4 * KiB));
    Dir fp = fingerprint.dir(name);
    fp.file("lib-" + lib, 16);
    fp.file("lib-" + lib + ".json", rng.spread(300, 2 * KiB));
    fp.file("dep-lib-" + lib, rng.spread(40, 4 * KiB));
    fp.text("invoked.timestamp", "This file has an mtime of when this was started.");
    // About one crate in twenty has a build script: one folder for the compiled script and
    // another, ending in -out, for what running it left behind.
    if (rng.percent(5)) {
      Dir script = build.dir(name);
      script.file("build-script-build", rng.spread(256 * KiB, 2 * MiB));
      script.file("build_script_build-" + names::hex(rng, 16) + ".d", rng.spread(100, 2 * KiB));
      Dir out = build.dir(name + "-out");
      out.file("output", rng.spread(0, 2 * KiB));
      out.text("root-output", "/target/" + name);
      out.text("stderr", "");
      out.dir("out").file("generated.rs", rng.spread(1 * KiB, 256 * KiB));
    }
  }
  std::string program(crate);
  // The program is written twice, under a hashed name in deps and a plain one in the profile
  // folder, with independently drawn sizes.
  deps.file(program + "-" + names::hex(rng, 16), rng.spread(1 * MiB, 16 * MiB));
  dir.file(program, rng.spread(1 * MiB, 16 * MiB));
  dir.file(program + ".d", rng.spread(200, 4 * KiB));
  if (incremental) {
    Dir inc = dir.dir("incremental");
    std::uint64_t sessions = rng.between(1, 2);
    for (std::uint64_t s = 0; s < sessions; ++s) {
      Dir session = inc.dir(program + "-" + names::hex(rng, 13)).dir("s-" + names::hex(rng, 10) + "-" + names::hex(rng, 7));
      session.file("dep-graph.bin", rng.spread(64 * KiB, 2 * MiB));
      session.file("query-cache.bin", rng.spread(64 * KiB, 2 * MiB));
      session.file("work-products.bin", rng.spread(1 * KiB, 16 * KiB));
      session.text("s-" + names::hex(rng, 10) + ".lock", "");
      std::uint64_t objects = rng.spread(16, 240);
      for (std::uint64_t o = 0; o < objects; ++o) {
        // The counter keeps object names unique even if the hex digits repeat.
        session.file(names::hex(rng, 8) + "-cgu." + std::to_string(o) + ".rcgu.o", rng.spread(2 * KiB, 128 * KiB));
      }
    }
  }
}

}  // namespace

// Twelve files earn one subfolder: 30 files give 2, and fewer than 12 all lie in the root.
void write_sources(Dir& parent, std::string_view folder, std::string_view ext, std::uint64_t files, Rng& rng) {
  Dir root = parent.dir(folder);
  std::vector<Dir> folders;
  std::uint64_t subfolders = files / 12;
  for (std::uint64_t s = 0; s < subfolders; ++s) {
    // Picking among earlier folders lets the tree grow deeper than one level. The reference may
    // point into the vector, so the child must be created before push_back moves the elements, and
    // the reference must not be used after that.
    Dir& above = folders.empty() || rng.percent(50) ? root : folders[rng.below(folders.size())];
    folders.push_back(above.dir(std::string(rng.pick(names::SOURCE_WORDS)) + std::to_string(s)));
  }
  for (std::uint64_t i = 0; i < files; ++i) {
    Dir& into = folders.empty() || rng.percent(30) ? root : folders[rng.below(folders.size())];
    into.file(source_name(rng, ext, i), rng.spread(200, 24 * KiB));
  }
}

// A real index of `entries` made-up tracked paths, as git writes one (version 2, with its
// checksum). Druvo reads every repository's index before it offers anything inside it, and one it
// could not read would keep the whole project, so random bytes would not do. The paths name no
// folder an artifact lies in: the artifacts stay untracked.
std::string index_bytes(Rng& rng, std::uint64_t entries) {
  // mkdtemp overwrites the six X's in place, so this string holds the real path afterwards.
  std::string folder = (std::filesystem::temp_directory_path() / "druvo-gen-index-XXXXXX").string();
  // A failure here, or in opening or writing the index, yields an empty string.
  if (::mkdtemp(folder.data()) == nullptr) return {};
  std::string path = folder + "/index";
  std::string bytes;
  // libgit2 counts its init calls, so this one needs the matching shutdown below, and the index
  // must be freed before that.
  git_libgit2_init();
  git_index* index = nullptr;
  // Nothing exists at this path yet, so the index starts empty. Opened by path, it belongs to no
  // repository, and the made-up ids need not name real objects.
  if (git_index_open(&index, path.c_str()) == 0) {
    // For write_git the count runs from 4096 / 90 = 45 to 409600 / 90 = 4551 entries. Each hundred
    // shares a folder, so entry 250 becomes src/part_002/file_000250.rs, 27 characters long.
    for (std::uint64_t i = 0; i < entries; ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "src/part_%03llu/file_%06llu.rs", static_cast<unsigned long long>(i / 100),
                    static_cast<unsigned long long>(i));
      git_index_entry e{};
      e.mode = GIT_FILEMODE_BLOB;
      e.file_size = static_cast<std::uint32_t>(rng.spread(200, 24 * KiB));
      e.path = name;
      std::string hex = names::hex(rng, 40);
      git_oid_fromstr(&e.id, hex.c_str());
      // The index takes a full copy of the entry and its path, so the name buffer can be reused in
      // the next round.
      git_index_add(index, &e);
    }
    // Entries live in memory until this write; the finished file is then read back in binary mode,
    // unchanged.
    if (git_index_write(index) == 0) {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    git_index_free(index);
  }
  git_libgit2_shutdown();
  std::error_code ec;
  // With an error code passed in, a folder that cannot be removed does not throw and the bytes are
  // still returned.
  std::filesystem::remove_all(folder, ec);
  return bytes;
}

void write_git(Dir& project, Rng& rng) {
  Dir git = project.dir(".git");
  git.text("HEAD", "ref: refs/heads/main\n");
  git.text("config", "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n\tbare = false\n");
  git.text("description", "Unnamed repository; edit this file 'description' to name the repository.\n");
  // About 90 bytes an entry: 4 KiB to 400 KiB, as before the index was real.
  git.text("index", index_bytes(rng, rng.spread(4 * KiB, 400 * KiB) / 90));
  Dir hooks = git.dir("hooks");
  for (std::string_view hook : {"pre-commit", "pre-push", "commit-msg", "post-update", "pre-rebase", "update",
                                "applypatch-msg", "pre-applypatch", "prepare-commit-msg", "fsmonitor-watchman"}) {
    hooks.file(std::string(hook) + ".sample", rng.spread(400, 5 * KiB));
  }
  git.dir("info").text("exclude", "# git ls-files --others --exclude-from=.git/info/exclude\n");
  Dir refs = git.dir("refs");
  refs.dir("heads").text("main", names::hex(rng, 40) + "\n");
  refs.dir("remotes").dir("origin").text("main", names::hex(rng, 40) + "\n");
  // Called for the folder alone, which stays empty, like objects/info below.
  refs.dir("tags");
  Dir logs = git.dir("logs");
  logs.file("HEAD", rng.spread(200, 64 * KiB));
  logs.dir("refs").dir("heads").file("main", rng.spread(200, 64 * KiB));
  Dir objects = git.dir("objects");
  objects.dir("info");
  Dir pack = objects.dir("pack");
  // The pack and its index share one id because git pairs them by name.
  std::string id = names::hex(rng, 40);
  pack.file("pack-" + id + ".pack", rng.spread(32 * KiB, 2 * MiB));
  pack.file("pack-" + id + ".idx", rng.spread(4 * KiB, 256 * KiB));
  // Loose objects sit in folders named by the first two digits of their hash.
  std::uint64_t loose = rng.spread(16, 480);
  // There are just 256 two-digit prefixes, so they repeat. Collecting the sizes by prefix first
  // means each folder is opened once, with all its objects.
  std::map<std::string, std::vector<std::uint64_t>> fans;
  for (std::uint64_t i = 0; i < loose; ++i) fans[names::hex(rng, 2)].push_back(rng.spread(60, 4 * KiB));
  for (const auto& [fan, sizes] : fans) {
    Dir dir = objects.dir(fan);
    // These 38 digits and the folder's two make up a 40-digit hash.
    for (std::uint64_t size : sizes) dir.file(names::hex(rng, 38), size);
  }
}

void write_node_modules(Dir& parent, std::uint64_t packages, Rng& rng) {
  Dir modules = parent.dir("node_modules");
  modules.file(".package-lock.json", rng.spread(4 * KiB, 512 * KiB));
  // Passing false marks the top level, where scopes and nested copies are allowed.
  write_modules_into(modules, packages, false, rng);
}

void write_cargo_target(Dir& project, std::string_view crate, Rng& rng) {
  Dir target = project.dir("target");
  target.text("CACHEDIR.TAG", CACHEDIR_TAG);
  target.text(".rustc_info.json", "{\"rustc_fingerprint\":" + std::to_string(rng.next() >> 1) + ",\"outputs\":{}}");
  // Debug is written each time and is the one profile with incremental data; release joins it in
  // about three cases of ten.
  write_rust_profile(target, "debug", crate, true, rng);
  if (rng.percent(30)) write_rust_profile(target, "release", crate, false, rng);
}

// The name becomes both the program's file and the prefix of the target folders, so it must differ
// from the fixed entries here, such as Makefile or CMakeFiles.
void write_cmake_build(Dir& project, std::string_view name, Rng& rng) {
  Dir build = project.dir("build");
  build.file("CMakeCache.txt", rng.spread(16 * KiB, 64 * KiB));
  build.file("Makefile", rng.spread(4 * KiB, 64 * KiB));
  build.file("cmake_install.cmake", rng.spread(1 * KiB, 4 * KiB));
  build.file("compile_commands.json", rng.spread(4 * KiB, 512 * KiB));
  Dir files = build.dir("CMakeFiles");
  files.file("CMakeOutput.log", rng.spread(4 * KiB, 64 * KiB));
  std::uint64_t targets = rng.between(1, 6);
  for (std::uint64_t t = 0; t < targets; ++t) {
    Dir dir = files.dir(std::string(name) + "_" + std::to_string(t) + ".dir");
    std::uint64_t objects = rng.spread(8, 120);
    for (std::uint64_t o = 0; o < objects; ++o) {
      // The object and its dependency file share this base: number 7 ends in _7.cc.o and
      // _7.cc.o.d. Numbers restart for each target, which has a folder of its own.
      std::string base = source_name(rng, "cc", o);
      dir.file(base + ".o", rng.spread(4 * KiB, 256 * KiB));
      dir.file(base + ".o.d", rng.spread(1 * KiB, 32 * KiB));
    }
    dir.file("link.txt", rng.spread(200, 2 * KiB));
    dir.file("flags.make", rng.spread(200, 2 * KiB));
  }
  build.file(std::string(name), rng.spread(1 * MiB, 24 * MiB));
}

void write_python_caches(Dir& project, Rng& rng) {
  Dir pytest = project.dir(".pytest_cache");
  pytest.text("CACHEDIR.TAG", CACHEDIR_TAG);
  pytest.text("README.md", "# pytest cache directory #\n");
  pytest.text(".gitignore", "# Created by pytest automatically.\n*\n");
  Dir cache = pytest.dir("v").dir("cache");
  cache.file("nodeids", rng.spread(200, 64 * KiB));
  cache.file("lastfailed", rng.spread(2, 4 * KiB));
  cache.text("stepwise", "[]");

  // The pytest cache above is unconditional, while about three projects in ten go without this
  // one.
  if (rng.percent(70)) {
    Dir mypy = project.dir(".mypy_cache");
    mypy.text("CACHEDIR.TAG", CACHEDIR_TAG);
    mypy.text(".gitignore", "# Automatically created by mypy\n*\n");
    Dir version = mypy.dir("3.11");
    std::uint64_t modules = rng.spread(40, 600);
    Dir builtins = version.dir("builtins");
    for (std::uint64_t m = 0; m < modules; ++m) {
      // Every third module goes to builtins: of 40, numbers 0, 3 and so on up to 39 put 14 there
      // and leave 26 in the version folder.
      Dir& into = m % 3 == 0 ? builtins : version;
      std::string base = std::string(rng.pick(names::SOURCE_WORDS)) + std::to_string(m);
      into.file(base + ".meta.json", rng.spread(600, 4 * KiB));
      into.file(base + ".data.json", rng.spread(1 * KiB, 64 * KiB));
    }
  }
}

void write_venv(Dir& project, Rng& rng) {
  Dir venv = project.dir(".venv");
  venv.text("pyvenv.cfg", "home = /usr/bin\ninclude-system-site-packages = false\nversion = 3.11.2\n");
  Dir bin = venv.dir("bin");
  bin.file("activate", rng.spread(1 * KiB, 4 * KiB));
  // The links form a chain: python3 leads to python beside it, which leaves the tree for the
  // system's interpreter. Code that follows them ends up outside the project.
  bin.link("python", "/usr/bin/python3");
  bin.link("python3", "python");
  Dir site = venv.dir("lib").dir("python3.11").dir("site-packages");
  std::uint64_t packages = rng.spread(6, 60);
  for (std::uint64_t p = 0; p < packages; ++p) {
    // Listed names come first; past the end of the list, the index keeps the made-up ones unique.
    std::string name =
        p < names::PY_PACKAGES.size() ? std::string(names::PY_PACKAGES[p]) : "pkg_" + names::hex(rng, 4) + std::to_string(p);
    Dir pkg = site.dir(name);
    Dir cache = pkg.dir("__pycache__");
    std::uint64_t modules = rng.spread(4, 80);
    for (std::uint64_t m = 0; m < modules; ++m) {
      std::string base = std::string(rng.pick(names::SOURCE_WORDS)) + std::to_string(m);
      pkg.file(base + ".py", rng.spread(200, 16 * KiB));
      // Each source gets one compiled file under the same base name, so the cache folder holds as
      // many files as there are modules.
      cache.file(base + ".cpython-311.pyc", rng.spread(200, 16 * KiB));
    }
    if (rng.percent(1)) pkg.file("_native.cpython-311-x86_64-linux-gnu.so", rng.spread(256 * KiB, 4 * MiB));
    // The metadata folder sits beside the package and repeats its name, which is how the two are
    // matched.
    Dir info = site.dir(name + "-1.0.dist-info");
    info.file("METADATA", rng.spread(1 * KiB, 16 * KiB));
    info.file("RECORD", rng.spread(200, 32 * KiB));
    info.text("INSTALLER", "pip\n");
  }
}

}  // namespace druvo::bench
