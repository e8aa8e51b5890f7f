// `druvo --version`: one line naming the program and its version, the form packaging tools and
// help2man read.
#pragma once

#include <string_view>

namespace druvo::cli {

// "druvo {version}" and a line feed.
extern const std::string_view VERSION_TEXT;

// Whether a command word asks for the version ("--version", "-V").
bool is_version_word(std::string_view word);

}  // namespace druvo::cli
