#pragma once

#include <string_view>

namespace druvo::cli {

// The help text, 27 lines, printed verbatim.
extern const std::string_view HELP_TEXT;

}  // namespace druvo::cli
