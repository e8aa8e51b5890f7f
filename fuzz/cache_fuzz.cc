// The measurement cache file, which any program running as the user can rewrite. Whatever the
// fast reader of the writer's own layout accepts must read exactly as the general parser reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/cache.h"
#include "core/cache_text.h"
#include "core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<druvo::cache::Store> written = druvo::cache::read_written_store(text);
  if (!druvo::is_valid_utf8(text)) {
    if (written) std::abort();  // keys would carry bytes that are no text
    return 0;
  }
  std::optional<druvo::cache::Store> general = druvo::cache::parse_toml_store(text);
  if (written && written != general) std::abort();
  // Any store, written out, reads back the same by the fast reader.
  if (general) {
    std::optional<druvo::cache::Store> again = druvo::cache::read_written_store(druvo::cache::format_store(*general));
    if (!again || *again != *general) std::abort();
  }
  return 0;
}
