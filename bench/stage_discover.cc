/*
 * Walks the given roots for every name in ARTIFACT_DIRS plus ANY_BUILD_TYPE and tallies the
 * folders found by kind, for a summary shaped like "3 targets (a 2, b 1)".
 */
#include <cstdio>
#include <map>
#include <string>

#include "bench/stages.h"
#include "core/discover_walk.h"
#include "core/rules.h"

namespace druvo::bench {

StageOutcome discover_stage(const Paths& roots, bool list) {
  std::vector<std::string> types;
  for (const ArtifactName& a : ARTIFACT_DIRS) types.emplace_back(a.name);
  types.emplace_back(ANY_BUILD_TYPE);
  // The configuration's default depth, the one `druvo scan` walks with.
  constexpr std::size_t DEFAULT_MAX_DEPTH = 8;
  std::vector<TargetDir> found = discover_walk::walk_roots(roots, types, DEFAULT_MAX_DEPTH);

  // An ordered map, so the kinds come out sorted whatever order the walk found them in; a kind
  // with no folder has no entry.
  std::map<std::string, std::size_t> by_kind;
  for (const TargetDir& t : found) {
    by_kind[std::string(tag(t.kind))] += 1;
    if (list) std::printf("%s\t%s\n", std::string(tag(t.kind)).c_str(), t.path.c_str());
  }
  std::string summary = std::to_string(found.size()) + " targets (";
  bool first = true;
  for (const auto& [kind, n] : by_kind) {
    summary += (first ? "" : ", ") + kind + " " + std::to_string(n);
    first = false;
  }
  return {0, summary + ")"};
}

}  // namespace druvo::bench
