// A project's rust-toolchain.toml or rust-toolchain, from any cloned repository.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/toolchains.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)druvo::toolchains::pin_in_text(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
