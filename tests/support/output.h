// Where tests leave files for people to look at (rendered pictures, screenshots): a folder of the
// build tree, never the source tree or the folder the test happens to run in.
#pragma once

#include <filesystem>
#include <string_view>

namespace druvo::testing {

// `name` inside the build's test-output folder, which is created when missing.
std::filesystem::path output_path(std::string_view name);

}  // namespace druvo::testing
