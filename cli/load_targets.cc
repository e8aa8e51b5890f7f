#include "cli/load_targets.h"

#include <tuple>

#include "cli/scan_roots.h"

namespace druvo::cli {

std::pair<std::vector<TargetDir>, VerifiedTimes> load_targets(const Pipeline& pipeline, Config config,
                                                              std::optional<ArtifactGroup> group, std::ostream& err) {
  if (group) {
    std::string_view k = key(*group);
    std::erase_if(config.scan_groups, [&](const std::string& s) { return s != k; });
  }
  config.scan_dirs = usable_scan_roots(config.scan_dirs, pipeline.home(), err);
  err << "Scanning..." << std::flush;
  std::vector<TargetDir> targets;
  VerifiedTimes verified;
  if (pipeline.scan) {
    std::tie(targets, verified) = pipeline.scan(config);
  } else {
    targets = pipeline.discover(config);
    verified = pipeline.measure(targets);
  }
  err << " found " << targets.size() << " targets\n" << std::flush;
  if (group) std::erase_if(targets, [&](const TargetDir& t) { return t.group() != *group; });
  return {std::move(targets), std::move(verified)};
}

}  // namespace druvo::cli
