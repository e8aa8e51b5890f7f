// `druvo clean -i` and `druvo clean-old -i`: the folders are picked one by one in a full-screen
// list on the terminal, then removed as `clean` removes them.
#pragma once

#include <ostream>

#include "cli/clean_options.h"
#include "cli/pipeline.h"

namespace druvo::cli {

// The exit status when the picker cannot run: no terminal, or one it cannot draw on.
inline constexpr int EXIT_NO_TERMINAL = 2;

// Runs the picker with the options read from the command line; `old` starts it with the targets
// at least `read.days` (else max_age_days) old ticked. Returns the exit status.
int cmd_pick(const CleanOptions& read, bool old, const Pipeline& pipeline, std::ostream& out, std::ostream& err);

}  // namespace druvo::cli
