// rustup's settings.toml.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/toolchains.h"

// The returned pins are ignored; only a crash or a sanitizer report makes an input fail.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)druvo::toolchains::settings_pins(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
