#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"

// Hands the arguments after the program name to `run`, and returns its status.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = druvo::cli::run(args, druvo::cli::Pipeline::real(), std::cout, std::cerr);
  std::cout.flush();
  return status;
}
