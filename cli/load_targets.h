#pragma once

#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "cli/pipeline.h"

namespace druvo::cli {

// Narrows `config` to `group`, resolves its scan roots, discovers and measures, reports the count
// on `err`, then the roots and mounts left out, then one line per reason for the folders the
// guards kept back, and keeps only the
// group's targets. Returns them in size order with the verified modification times; the kept
// folders go to `kept` when it is given. Discovery and measurement run at once (`Pipeline::scan`)
// when the pipeline has it, for a scan and for the removing commands alike.
std::pair<std::vector<TargetDir>, VerifiedTimes> load_targets(const Pipeline& pipeline, Config config,
                                                              std::optional<ArtifactGroup> group, std::ostream& err,
                                                              std::vector<KeptDir>* kept = nullptr);

// The first half of `load_targets`: the targets discovery offers (sizes 0) and what it kept,
// reported on `err` as `load_targets` reports them.
Discovery discover_targets(const Pipeline& pipeline, Config config, std::optional<ArtifactGroup> group,
                           std::ostream& err);

// The lines telling how many folders were kept for each reason ("kept 2 folders that hold files
// tracked by git"), one per reason that occurred.
void print_kept(std::ostream& err, const std::vector<KeptDir>& kept);

// One line per root that did not answer ("not answering: /home/dev/remote") and per mount below a
// root the walk did not enter ("not searched: /home/dev/Develop/box (fuse.sshfs mounted there)").
void print_left_out(std::ostream& err, const Discovery& found);

}  // namespace druvo::cli
