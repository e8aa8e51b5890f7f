/*
 * Tells a Cargo target folder by its contents, trying the two build folders before the pair of
 * marker files, and appends targets not yet measured.
 */
#include "core/roots.h"

#include "core/probe.h"

namespace druvo::roots {

bool is_cargo_target(const std::filesystem::path& dir) {
  return probe::is_dir(dir / "debug") || probe::is_dir(dir / "release") ||
         (probe::is_file(dir / "CACHEDIR.TAG") && probe::is_file(dir / ".rustc_info.json"));
}

void push_dir(std::vector<TargetDir>& targets, const std::filesystem::path& path, TargetKind kind) {
  targets.push_back(TargetDir{path, probe::modified(path), 0, kind});
}

}  // namespace druvo::roots
