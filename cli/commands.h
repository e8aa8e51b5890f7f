// The `druvo` program's commands.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/pipeline.h"
#include "cli/removal.h"

namespace druvo::cli {

// Runs the program for `args` (the arguments after the program name) and returns its exit status.
int run(const std::vector<std::string>& args, const Pipeline& pipeline, std::ostream& out, std::ostream& err);

int cmd_scan(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out, std::ostream& err);
int cmd_clean(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out, std::ostream& err);
int cmd_clean_old(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out,
                  std::ostream& err);

}  // namespace druvo::cli
