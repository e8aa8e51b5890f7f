/*
 * Builds paths in the test-output folder, ignoring a failure to create it, so the path is returned
 * regardless.
 */
#include "tests/support/output.h"

#include <system_error>

namespace druvo::testing {

std::filesystem::path output_path(std::string_view name) {
  std::filesystem::path dir = DRUVO_TEST_OUTPUT_DIR;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir / name;
}

}  // namespace druvo::testing
