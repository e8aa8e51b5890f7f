// The `druvo` program's commands.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/pipeline.h"

namespace druvo::cli {

// The exit status of a removing command that found another clean running and removed nothing
// (EX_TEMPFAIL of sysexits.h): "try again later", which the timer's service counts as success.
inline constexpr int EXIT_ANOTHER_CLEAN = 75;

// Runs the program for `args` (the arguments after the program name) and returns its exit status.
int run(const std::vector<std::string>& args, const Pipeline& pipeline, std::ostream& out, std::ostream& err);

int cmd_scan(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out, std::ostream& err);
int cmd_clean(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out, std::ostream& err);
int cmd_clean_old(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out,
                  std::ostream& err);

}  // namespace druvo::cli
