// System errors as the programs show them: the description followed by the error number,
// for example "Permission denied (os error 13)".
#pragma once

#include <string>

namespace druvo {

std::string os_error_text(int err);

}  // namespace druvo
