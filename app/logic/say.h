// The application's short diagnostic lines. Each line goes out in one write, so that lines from
// concurrent removal workers never interleave.
#pragma once

#include <string_view>

namespace druvo::app {

void say(std::string_view line);       // standard output
void complain(std::string_view line);  // standard error, with the "druvo: " prefix

}  // namespace druvo::app
