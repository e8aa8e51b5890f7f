// The measurement cache file, which any program running as the user can rewrite.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/cache.h"
#include "core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!druvo::is_valid_utf8(text)) return 0;
  (void)druvo::cache::parse_store(text);
  return 0;
}
