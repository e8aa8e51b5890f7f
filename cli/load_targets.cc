/*
 * Turns a configuration into the list of targets a command works on, and tells the user on `err`
 * what was found and what was left out. Both loading functions narrow the configuration first, let
 * the pipeline do the search, report, and then filter by group; only `load_targets` also measures.
 * The report goes out before that last filter, so its count is of everything discovery returned.
 */
#include "cli/load_targets.h"

#include <algorithm>
#include <tuple>

#include "cli/scan_roots.h"
#include "core/root_probe.h"
#include "core/text.h"

namespace druvo::cli {

void print_kept(std::ostream& err, const std::vector<KeptDir>& kept) {
  // Going through the fixed list of reasons, not through `kept`, gives the lines the same order
  // whatever order the folders came in.
  for (KeepReason reason : ALL_KEEP_REASONS) {
    std::size_t n = std::size_t(std::count_if(kept.begin(), kept.end(), [&](const KeptDir& k) { return k.reason == reason; }));
    if (n > 0) err << kept_line(reason, n) << "\n";
  }
  err << std::flush;
}

void print_left_out(std::ostream& err, const Discovery& found) {
  for (const std::filesystem::path& root : found.not_answering) err << root_probe::not_answering_line(root) << "\n";
  for (const discover_walk::NotSearched& n : found.not_searched)
    err << "not searched: " << printable(n.path.native()) << " (" << printable(n.fs_type) << " mounted there)\n";
  err << std::flush;
}

namespace {

// `config` looking only for `group`, with the scan roots that can be used (the others said on `err`).
Config narrowed(const Pipeline& pipeline, Config config, std::optional<ArtifactGroup> group, std::ostream& err) {
  if (group) {
    std::string_view k = key(*group);
    // This only takes groups away: when the configuration does not list `group`, the list ends up
    // empty instead of gaining it.
    std::erase_if(config.scan_groups, [&](const std::string& s) { return s != k; });
  }
  config.scan_dirs = usable_scan_roots(config.scan_dirs, pipeline.home(), err);
  return config;
}

void report_found(std::ostream& err, const Discovery& found) {
  err << " found " << found.targets.size() << " targets\n" << std::flush;
  print_left_out(err, found);
  print_kept(err, found.kept);
}

void keep_group(std::vector<TargetDir>& targets, std::optional<ArtifactGroup> group) {
  // The second filter goes by each target's own group, so the result keeps to `group` whatever
  // discovery returned.
  if (group) std::erase_if(targets, [&](const TargetDir& t) { return t.group() != *group; });
}

}  // namespace

std::pair<std::vector<TargetDir>, VerifiedTimes> load_targets(const Pipeline& pipeline, Config config,
                                                              std::optional<ArtifactGroup> group, std::ostream& err,
                                                              std::vector<KeptDir>* kept) {
  config = narrowed(pipeline, std::move(config), group, err);
  err << "Scanning..." << std::flush;
  Discovery found;
  VerifiedTimes verified;
  if (pipeline.scan) {
    std::tie(found, verified) = pipeline.scan(config);
  } else {
    found = pipeline.discover(config);
    verified = pipeline.measure(found.targets, found.kept);
  }
  report_found(err, found);
  // Moved out only now, because the report above still reads `found.kept`.
  if (kept) *kept = std::move(found.kept);
  std::vector<TargetDir> targets = std::move(found.targets);
  keep_group(targets, group);
  return {std::move(targets), std::move(verified)};
}

Discovery discover_targets(const Pipeline& pipeline, Config config, std::optional<ArtifactGroup> group,
                           std::ostream& err) {
  config = narrowed(pipeline, std::move(config), group, err);
  err << "Scanning..." << std::flush;
  Discovery found = pipeline.discover(config);
  report_found(err, found);
  keep_group(found.targets, group);
  return found;
}

}  // namespace druvo::cli
