// Discovery: every artifact directory the configuration asks for, with sizes still 0.
#pragma once

#include <vector>

#include "core/config.h"
#include "core/scanner.h"

namespace druvo {

std::vector<TargetDir> scan_discover(const Config& config);

}  // namespace druvo
