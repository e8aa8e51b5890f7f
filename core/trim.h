// Trimming white space from lines read out of project files and tool output.
#pragma once

#include <string_view>

namespace druvo {

// `s` without leading and trailing white space: ASCII spaces, tabs, line ends and the other
// Unicode White_Space characters (no-break space, ideographic space, ...). Bytes that are not
// well-formed UTF-8 are never trimmed.
std::string_view trim_space(std::string_view s);

}  // namespace druvo
