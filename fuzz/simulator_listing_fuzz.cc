// The simulator tool's JSON listing of devices.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/simulators.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)druvo::simulators::parse_listing(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
