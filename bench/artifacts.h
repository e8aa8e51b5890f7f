// The pieces a generated project is made of: its sources and .git folder, and the artifact trees
// of the tool chains (node_modules, Cargo targets, CMake build folders, Python caches), each shaped
// like the real thing in names, nesting, file counts and file sizes.
#pragma once

#include <cstdint>
#include <string_view>

#include "bench/rng.h"
#include "bench/tree_writer.h"

namespace druvo::bench {

// A source tree of about `files` files with extension `ext`, in nested folders.
void write_sources(Dir& parent, std::string_view folder, std::string_view ext, std::uint64_t files, Rng& rng);
// A .git folder: hooks, refs, logs, a pack and loose objects under the two-digit fan-out.
void write_git(Dir& project, Rng& rng);
// A node_modules folder of `packages` packages (some scoped, some with their own nested
// node_modules, some with command links in .bin), with its .package-lock.json.
void write_node_modules(Dir& parent, std::uint64_t packages, Rng& rng);
// A Cargo target folder with CACHEDIR.TAG, .rustc_info.json, debug (deps, build, .fingerprint,
// incremental) and sometimes release.
void write_cargo_target(Dir& project, std::string_view crate, Rng& rng);
// A CMake build folder: CMakeCache.txt, CMakeFiles with object files, the built program.
void write_cmake_build(Dir& project, std::string_view name, Rng& rng);
// .pytest_cache and .mypy_cache with their cache tags, and __pycache__ folders beside sources.
void write_python_caches(Dir& project, Rng& rng);
// A hidden virtual environment (.venv) with installed packages; discovery never enters it.
void write_venv(Dir& project, Rng& rng);

// The tag Cargo, pytest and mypy write: the signature line of the Cache Directory Tagging
// Specification, then a comment line.
inline constexpr std::string_view CACHEDIR_TAG =
    "Signature: 8a477f597d28d172789f06886806bc55\n"
    "# This file is a cache directory tag.\n"
    "# For information about cache directory tags see https://bford.info/cachedir/\n";

}  // namespace druvo::bench
