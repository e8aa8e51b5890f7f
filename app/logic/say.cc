/*
 * Builds each line whole, newline included, before its single fwrite; standard output is also
 * flushed, so a line shows at once.
 */
#include "app/logic/say.h"

#include <cstdio>
#include <string>

namespace druvo::app {

void say(std::string_view line) {
  std::string out(line);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void complain(std::string_view line) {
  std::string out = "druvo: ";
  out += line;
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace druvo::app
