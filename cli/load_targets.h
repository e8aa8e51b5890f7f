#pragma once

#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "cli/pipeline.h"

namespace druvo::cli {

// Narrows `config` to `group`, resolves its scan roots, discovers and measures, reports the count
// on `err` and keeps only the group's targets. Returns them in size order with the verified
// modification times.
std::pair<std::vector<TargetDir>, VerifiedTimes> load_targets(const Pipeline& pipeline, Config config,
                                                              std::optional<ArtifactGroup> group, std::ostream& err);

}  // namespace druvo::cli
