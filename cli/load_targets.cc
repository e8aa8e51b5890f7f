#include "cli/load_targets.h"

#include "cli/options.h"

namespace druvo::cli {

std::pair<std::vector<TargetDir>, VerifiedTimes> load_targets(const Pipeline& pipeline,
                                                              const std::vector<std::string>& options,
                                                              std::ostream& err) {
  Config config = pipeline.load_config();
  std::optional<ArtifactGroup> filter;
  if (auto word = option_value(options, {"-g", "--group"})) filter = group_word(*word);
  if (filter) {
    std::string_view k = key(*filter);
    std::erase_if(config.scan_groups, [&](const std::string& s) { return s != k; });
  }
  err << "Scanning..." << std::flush;
  std::vector<TargetDir> targets = pipeline.discover(config);
  VerifiedTimes verified = pipeline.measure(targets);
  err << " found " << targets.size() << " targets\n" << std::flush;
  if (filter) std::erase_if(targets, [&](const TargetDir& t) { return t.group() != *filter; });
  return {std::move(targets), std::move(verified)};
}

}  // namespace druvo::cli
