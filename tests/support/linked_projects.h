// Two projects sharing packages through a content store by hard links, made by hand the way pnpm
// lays them out: every package file has one name in the store and one in each project's
// node_modules. Lets the hard-link figures be checked where pnpm itself cannot be installed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/btrfs_volume.h"
#include "tests/support/temp_dir.h"

namespace druvo::testing {

struct LinkedProjects {
  fs::path store;                 // the content store
  fs::path a, b;                  // the two projects' node_modules
  std::uint64_t linked = 0;       // allocated bytes of the package files (three names each)
  std::uint64_t store_own = 0;    // of files only the store has
  std::uint64_t a_own = 0, b_own = 0;
  std::uint64_t files = 0;        // files and folders in the three trees
};

// Lays the projects out below `root` (created if missing) and the store at `store` (below
// `root` when empty): `packages` package files of a few blocks each, written out so that they
// have real extents.
inline LinkedProjects make_linked_projects(const fs::path& root, fs::path store = {}, int packages = 6) {
  LinkedProjects p;
  p.store = store.empty() ? root / "store" : store;
  p.a = root / "alpha/node_modules";
  p.b = root / "beta/node_modules";
  auto own = [&](const fs::path& file, std::uint64_t size) {
    write_bytes(file, size);
    flush_file(file);
    return allocated_bytes(file);
  };
  p.store_own = own(p.store / "index.json", 12 * 1024 + 5);
  p.a_own = own(p.a / ".modules.yaml", 8 * 1024 + 1);
  p.b_own = own(p.b / ".modules.yaml", 20 * 1024 + 3);
  for (int i = 0; i < packages; ++i) {
    const std::string name = "pkg" + std::to_string(i);
    const fs::path file = p.store / "files" / name / "index.js";
    p.linked += own(file, static_cast<std::uint64_t>(16 + 4 * i) * 1024 + 7);
    for (const fs::path& project : {p.a, p.b}) {
      const fs::path link = project / ".pnpm" / name / "index.js";
      fs::create_directories(link.parent_path());
      fs::create_hard_link(file, link);
    }
  }
  for (const fs::path& tree : {p.store, p.a, p.b})
    for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator(); ++it) ++p.files;
  return p;
}

}  // namespace druvo::testing
