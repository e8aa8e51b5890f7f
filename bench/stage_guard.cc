/*
 * Repeats the discovery walk, hands its folders to the guards and reports how many stay on offer
 * and how many are kept back, by reason. Only the guard call sits between the two clock readings,
 * so the walk does not count towards the time in the summary.
 */
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "bench/stages.h"
#include "core/discover_walk.h"
#include "core/guards.h"
#include "core/home.h"
#include "core/rules.h"

namespace druvo::bench {

StageOutcome guard_stage(const Paths& roots, bool list) {
  std::vector<std::string> types;
  for (const ArtifactName& a : ARTIFACT_DIRS) types.emplace_back(a.name);
  types.emplace_back(ANY_BUILD_TYPE);
  constexpr std::size_t DEFAULT_MAX_DEPTH = 8;
  std::vector<TargetDir> found = discover_walk::walk_roots(roots, types, DEFAULT_MAX_DEPTH);
  // Counted now, because the list is moved into guard_targets() below.
  std::size_t candidates = found.size();

  auto start = std::chrono::steady_clock::now();
  Guarded guarded = guard_targets(std::move(found), GuardPlaces{roots, home_dir(), {}, ::geteuid()});
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::map<std::string, std::size_t> by_reason;
  for (const KeptDir& k : guarded.kept) {
    by_reason[std::string(reason_key(k.reason))] += 1;
    if (list) std::printf("kept %s\t%s\n", std::string(reason_key(k.reason)).c_str(), k.path.c_str());
  }
  std::string summary = std::to_string(candidates) + " candidates, " + std::to_string(guarded.offered.size()) +
                        " offered, " + std::to_string(guarded.kept.size()) + " kept (";
  bool first = true;
  for (const auto& [reason, n] : by_reason) {
    summary += (first ? "" : ", ") + reason + " " + std::to_string(n);
    first = false;
  }
  char guard_time[64];
  // Starts with the bracket that closes the list of reasons, so nothing else may be appended to
  // the summary in between.
  std::snprintf(guard_time, sizeof guard_time, "), the guards alone %.3f s,", secs);
  return {0, summary + guard_time};
}

}  // namespace druvo::bench
