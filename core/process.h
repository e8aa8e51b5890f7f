// Running an outside program (rustup, the simulator tool) and capturing what it says. The program
// is started directly with an argument vector, never through a shell, so no argument can change
// what runs; its standard input is empty, and both output streams are read as they arrive so a
// child that writes megabytes never blocks on a full pipe.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace druvo::process {

struct Output {
  int exit_code = 0;  // meaningful when `signal` is 0
  int signal = 0;     // the signal that ended the child, or 0 when it exited
  std::string out;
  std::string err;

  bool success() const { return signal == 0 && exit_code == 0; }
};

// Runs `program` with `args` (argv[0] is the program's path) and the current environment with
// `env` entries (name, value) added or replacing same-named ones and the variables named in `drop`
// left out, in the folder `cwd` (the current one when empty), and waits for it. Fails with the system's error text when the
// program cannot be started, also when `cwd` cannot be entered.
Result<Output> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, std::string>>& env = {},
                   const std::filesystem::path& cwd = {}, const std::vector<std::string>& drop = {});

}  // namespace druvo::process
