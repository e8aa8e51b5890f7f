#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/pipeline.h"

namespace druvo::cli {

// Loads the configuration, narrows it to the "-g" group, discovers and measures, reports the
// count on `err` and keeps only the named group's targets. Returns them in size order with the
// verified modification times.
std::pair<std::vector<TargetDir>, VerifiedTimes> load_targets(const Pipeline& pipeline,
                                                              const std::vector<std::string>& options,
                                                              std::ostream& err);

}  // namespace druvo::cli
