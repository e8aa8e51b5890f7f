// One generated project of each kind a developer's home holds, artifacts and all.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "bench/rng.h"
#include "bench/tree_writer.h"

namespace druvo::bench {

enum class ProjectKind {
  Node,       // package.json, node_modules, sometimes dist/.next/.turbo
  Rust,       // Cargo.toml and a target folder
  Python,     // pyproject, .venv, .pytest_cache/.mypy_cache, sometimes .tox
  CMake,      // CMakeLists.txt and a build folder holding CMakeCache.txt
  Workspace,  // a JavaScript monorepo: packages with their own node_modules
  Other,      // docs, scripts, Go, Gradle, Zig: few artifacts, some look-alikes the rules reject
};

// Every kind, in the order small trees cycle through them so that each appears at least once.
inline constexpr std::array<ProjectKind, 6> ALL_KINDS = {ProjectKind::Node,  ProjectKind::Rust,
                                                         ProjectKind::Python, ProjectKind::CMake,
                                                         ProjectKind::Workspace, ProjectKind::Other};

// A kind drawn with the weights of a typical developer's home.
ProjectKind draw_kind(Rng& rng);

// Fills the (already made) project folder.
void write_project(Dir& project, ProjectKind kind, std::string_view name, Rng& rng);

}  // namespace druvo::bench
