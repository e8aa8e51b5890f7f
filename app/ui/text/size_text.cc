/*
 * Turns the one-letter unit that ends `human_size` text into a spaced two-letter one: "10.0G"
 * loses its G and gains " GB".
 */
#include "app/ui/text/size_text.h"

#include "core/scanner.h"

namespace druvo::ui::header {

std::string scan_size(std::uint64_t bytes) {
  std::string s = human_size(bytes);
  if (s.empty()) return s;
  switch (s.back()) {
    case 'T': s.pop_back(); return s + " TB";
    case 'G': s.pop_back(); return s + " GB";
    case 'M': s.pop_back(); return s + " MB";
    case 'K': s.pop_back(); return s + " KB";
    default: return s;
  }
}

}  // namespace druvo::ui::header
