// The generated developer home, in one of two shapes.
//
// Standard: project roots ("Projects", "code", "src") holding several hundred projects at scale 1,
// package-manager and tool caches under .cache, .npm and .cargo, personal documents, and symbolic
// links (to large folders, loops, dangling) at several levels.
//
// Many small projects: 20,000 small JavaScript projects at scale 1 under "Projects", 500 to a
// folder, each a package.json, one source file and a node_modules of three small files. Few bytes,
// many targets: the shape where per-target costs show.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "bench/tree_writer.h"

namespace druvo::bench {

enum class Shape { Standard, ManySmall };

// "standard" or "many-small"; nothing for any other word.
std::optional<Shape> shape_named(std::string_view word);

struct GenOptions {
  std::uint64_t seed = 1;
  double scale = 1.0;  // 1 ≈ one million entries and a few GiB; the shape is the same at every scale
  unsigned jobs = 2;   // threads writing projects; the tree does not depend on it
  Shape shape = Shape::Standard;
  // The number of projects, overriding the one the scale gives.
  std::optional<std::uint64_t> projects;
};

// The project count of a scale: 330 at scale 1, never fewer than one of each kind.
std::uint64_t project_count(double scale);

// The project count of the many-small-projects shape: 20,000 at scale 1, at least one.
std::uint64_t small_project_count(double scale);

// Projects per folder in the many-small-projects shape.
inline constexpr std::uint64_t SMALL_PROJECTS_PER_FOLDER = 500;

// Writes the home below the writer's root. Stops early once the writer has failed.
void generate_home(TreeWriter& writer, const GenOptions& options);

}  // namespace druvo::bench
