/*
 * Reads the extents of each folder as a target of its own, then adds up what combine() attributes
 * to one folder alone and what it finds shared.
 */
#include <cstdio>
#include <string>

#include "bench/stages.h"
#include "core/reclaim.h"
#include "core/saturating.h"

namespace druvo::bench {

StageOutcome extents_stage(const Paths& dirs, bool list) {
  std::vector<TargetDir> targets;
  for (const auto& d : dirs) targets.push_back(TargetDir{d, Timestamp::epoch(), 0, TargetKind::Build});
  std::vector<TargetExtents> read = read_targets(targets);
  Attribution split = combine(read);

  std::uint64_t runs = 0, exclusive = 0, shared = 0, unresolved = 0;
  // One index serves dirs, read and split.exclusive, so read_targets() and combine() have to keep
  // the order of the folders.
  for (std::size_t i = 0; i < read.size(); ++i) {
    runs += read[i].extents.size();
    unresolved = sat_add(unresolved, read[i].unresolved);
    exclusive = sat_add(exclusive, split.exclusive[i]);
    if (list) {
      std::printf("%llu\t%zu\t%s\n", static_cast<unsigned long long>(split.exclusive[i]), read[i].extents.size(),
                  dirs[i].c_str());
    }
  }
  // Shared bytes come per group of members, not per folder, so they are added apart from the loop
  // above.
  for (const auto& [members, bytes] : split.shared) shared = sat_add(shared, bytes);
  return {0, std::to_string(dirs.size()) + " folders, " + std::to_string(runs) + " extents, " +
                 std::to_string(exclusive) + " bytes exclusive, " + std::to_string(shared) + " shared, " +
                 std::to_string(unresolved) + " unresolved"};
}

}  // namespace druvo::bench
