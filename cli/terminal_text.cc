#include "cli/terminal_text.h"

#include <langinfo.h>

#include <cstring>
#include <cwchar>
#include <vector>

namespace druvo::cli {

namespace {

// One character of UTF-8 text: its bytes and its columns.
struct Glyph {
  std::string_view bytes;
  std::size_t width = 1;
};

// Splits UTF-8 text into characters; a byte that starts no valid sequence is a character of its
// own, one column wide (it is shown as a replacement).
std::vector<Glyph> glyphs(std::string_view text) {
  std::vector<Glyph> out;
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < text.size()) {
    wchar_t wc = 0;
    std::size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
    if (n == 0) n = 1;  // an embedded NUL
    if (n == std::size_t(-1) || n == std::size_t(-2)) {
      state = std::mbstate_t{};
      out.push_back(Glyph{text.substr(i, 1), 1});
      ++i;
      continue;
    }
    int w = ::wcwidth(wc);
    out.push_back(Glyph{text.substr(i, n), w < 0 ? 1 : std::size_t(w)});
    i += n;
  }
  return out;
}

}  // namespace

std::size_t columns(std::string_view text) {
  std::size_t width = 0;
  for (const Glyph& g : glyphs(text)) width += g.width;
  return width;
}

std::string cut(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t used = 0;
  for (const Glyph& g : glyphs(text)) {
    if (used + g.width > width) break;
    out += g.bytes;
    used += g.width;
  }
  return out;
}

std::string shorten_middle(std::string_view text, std::size_t width, std::string_view ellipsis) {
  std::vector<Glyph> all = glyphs(text);
  std::size_t total = 0;
  for (const Glyph& g : all) total += g.width;
  if (total <= width) return std::string(text);
  std::size_t mark = columns(ellipsis);
  if (width <= mark) return cut(text, width);
  std::size_t room = width - mark;
  // The end of a path tells most (the project and the artifact), so it gets the larger half.
  std::size_t head_room = room / 3;
  std::size_t tail_room = room - head_room;
  std::string head;
  std::size_t used = 0, first = 0;
  for (; first < all.size() && used + all[first].width <= head_room; ++first) {
    head += all[first].bytes;
    used += all[first].width;
  }
  std::size_t last = all.size(), tail_used = 0;
  while (last > first && tail_used + all[last - 1].width <= tail_room) {
    --last;
    tail_used += all[last].width;
  }
  std::string tail;
  for (std::size_t i = last; i < all.size(); ++i) tail += all[i].bytes;
  return head + std::string(ellipsis) + tail;
}

std::string ascii_only(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += char(b);
      continue;
    }
    out += '?';
    // Skip the rest of a sequence that starts here.
    while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

bool locale_is_utf8() {
  const char* set = ::nl_langinfo(CODESET);
  return set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
}

}  // namespace druvo::cli
