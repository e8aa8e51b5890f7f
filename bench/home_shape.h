// The generated developer home: project roots ("Projects", "code", "src") holding several hundred
// projects at scale 1, package-manager and tool caches under .cache, .npm and .cargo, personal
// documents, and symbolic links (to large folders, loops, dangling) at several levels.
#pragma once

#include <cstdint>

#include "bench/tree_writer.h"

namespace druvo::bench {

struct GenOptions {
  std::uint64_t seed = 1;
  double scale = 1.0;  // 1 ≈ one million entries and a few GiB; the shape is the same at every scale
  unsigned jobs = 2;   // threads writing projects; the tree does not depend on it
};

// The project count of a scale: 330 at scale 1, never fewer than one of each kind.
std::uint64_t project_count(double scale);

// Writes the home below the writer's root. Stops early once the writer has failed.
void generate_home(TreeWriter& writer, const GenOptions& options);

}  // namespace druvo::bench
