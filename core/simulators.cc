#include "core/simulators.h"

#include "core/text.h"

namespace druvo::simulators {

// Device labels come with the simulator module; until then the folder name stands in.
std::string label(const std::filesystem::path& device_dir) { return display(device_dir.filename()); }

}  // namespace druvo::simulators
