// Simulator devices: finding, labelling and handing them to the simulator tool.
#pragma once

#include <filesystem>
#include <string>

namespace druvo::simulators {

// The readable label of a simulator device directory.
std::string label(const std::filesystem::path& device_dir);

}  // namespace druvo::simulators
