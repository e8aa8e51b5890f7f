// The configuration file: any bytes a user or another program left in config.toml.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/config.h"
#include "core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Loading reads only UTF-8 text, as the program does.
  if (!druvo::is_valid_utf8(text)) return 0;
  druvo::Config defaults;
  defaults.scan_dirs = {"/home/u/Develop"};
  (void)druvo::parse_config(text, defaults);
  return 0;
}
