#include "core/trim.h"

#include <cstddef>

namespace druvo {

namespace {

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

unsigned char byte(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

// The length of the white-space character starting at s[i], or 0 when there is none. Every
// white-space character is at most three bytes long.
std::size_t space_at(std::string_view s, std::size_t i) {
  unsigned char c = byte(s, i);
  if (c < 0x80) return is_space(c) ? 1 : 0;
  if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size() && (byte(s, i + 1) & 0xC0) == 0x80)
    return is_space(static_cast<char32_t>(((c & 0x1F) << 6) | (byte(s, i + 1) & 0x3F))) ? 2 : 0;
  if (c >= 0xE1 && c <= 0xE3 && i + 2 < s.size() && (byte(s, i + 1) & 0xC0) == 0x80 &&
      (byte(s, i + 2) & 0xC0) == 0x80) {
    char32_t cp =
        static_cast<char32_t>(((c & 0x0F) << 12) | ((byte(s, i + 1) & 0x3F) << 6) | (byte(s, i + 2) & 0x3F));
    return is_space(cp) ? 3 : 0;
  }
  return 0;
}

// The start of the white-space character that ends at s[end - 1], or `end` when there is none.
std::size_t space_before(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len)
    if (space_at(s, end - len) == len) return end - len;
  return end;
}

}  // namespace

std::string_view trim_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t n = space_at(s, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = space_before(s, end);
    if (start == end || start < begin) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace druvo
