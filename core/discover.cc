#include "core/discover.h"

namespace druvo {

// The discovery walk and its sources arrive with the discovery module; until then nothing is found.
std::vector<TargetDir> scan_discover(const Config&) { return {}; }

}  // namespace druvo
