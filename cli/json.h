// `druvo scan --json`: the scan as one JSON document for scripts (jq and the like).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/guards.h"
#include "core/scanner.h"
#include "core/sizes.h"

namespace druvo::cli {

// Whether "--json" appears anywhere among the options.
bool json_wanted(const std::vector<std::string>& options);

// The document: every target in the order of the text table (groups in their fixed order, then
// largest first) with its path, kind, group, bytes, newest modification time and whether its
// whole tree was read; then per-group and overall totals. Paths that are not valid UTF-8 are
// given twice: "path" with the bad bytes replaced by U+FFFD, for reading, and "path_base64" with
// the exact bytes. Last, under "kept", the folders the guards held back, each with its path, kind
// and reason ("git_tracked", "keep_marker", "other_user", "mount_point").
void print_json(std::ostream& out, const std::vector<TargetDir>& targets, const VerifiedTimes& verified,
                const std::vector<KeptDir>& kept = {});

// RFC 4648 base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace druvo::cli
