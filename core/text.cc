/*
 * Walks byte strings one UTF-8 sequence at a time to validate, repair, escape or lower-case them.
 * The walkers share `decode`, whose zero result marks an ill-formed spot, and each caller picks
 * its own way on from there: stop, replace a whole bad prefix, or escape a single byte.
 * `lower_utf8` repairs its input first, so its own walk meets only well-formed sequences. No state
 * is kept between calls.
 */
#include "core/text.h"

#include <cstdint>

namespace druvo {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length and code point, or 0 when ill-formed.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t len;
  char32_t min;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII; lead bytes above
  // F4 would go past U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Has to come before the loop, since `b` indexes without a bounds check.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // `min` catches the overlong forms that the lead byte lets through: E0 80 AF decodes to 0x2F,
  // below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Length of the maximal prefix of an ill-formed sequence at s[i] (at least 1), so that each such
// prefix becomes one U+FFFD, the common practice for lossy conversion.
std::size_t bad_prefix(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t len = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 1;
  std::size_t k = 1;
  for (; k < len && i + k < s.size(); ++k) {
    auto n = static_cast<unsigned char>(s[i + k]);
    unsigned char lo = 0x80, hi = 0xBF;
    // Some lead bytes narrow the range of the second byte. ED A0 80 therefore stops at length 1,
    // and the two bytes left over are bad starts themselves, giving three marks in all.
    if (k == 1) {
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (n < lo || n > hi) break;
  }
  return k;
}

// Expects a valid code point: surrogates and values above U+10FFFF are not checked for here.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One-to-one mapping by fixed offsets. The exclusions are gaps between capitals: U+00D7 is the
// multiplication sign and U+03A2 is unassigned. U+0401 lies in the row that shifts by 80, to
// U+0451.
char32_t to_lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;  // Latin-1
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// The invisible marks that reorder the text around them: a name holding one can show its
// characters in another order than they are (a "gpj.exe" that reads as "exe.jpg").
bool is_bidi_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  char32_t cp;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = decode(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  char32_t cp;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = decode(s, i, cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // At least 1, so the loop moves on even at a lone bad byte.
      i += bad_prefix(s, i);
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string printable(std::string_view s) {
  static constexpr char HEX[] = "0123456789abcdef";
  auto byte = [&](std::string& out, unsigned v) {
    out += "\\x";
    out += HEX[(v >> 4) & 0xF];
    out += HEX[v & 0xF];
  };
  std::string out;
  out.reserve(s.size());
  char32_t cp;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = decode(s, i, cp);
    if (n == 0) {
      // One byte at a time, unlike `utf8_lossy`: the truncated E2 82 becomes "\xe2\x82", not a
      // single mark.
      byte(out, static_cast<unsigned char>(s[i]));
      i += 1;
      continue;
    }
    if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp < 0x20 || cp == 0x7F) {
      byte(out, static_cast<unsigned>(cp));
    } else if ((cp >= 0x80 && cp <= 0x9F) || is_bidi_control(cp)) {
      out += "\\u";
      // Four digits are enough, as the code points that get here are below 0x10000; the highest
      // goes first, so U+202E gives 2, 0, 2, e.
      for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(cp >> shift) & 0xF];
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string lower_utf8(std::string_view s) {
  std::string valid = utf8_lossy(s);
  std::string out;
  out.reserve(valid.size());
  char32_t cp;
  for (std::size_t i = 0; i < valid.size();) {
    // Cannot be 0, because `valid` is well-formed; a 0 would leave `i` in place and the loop
    // without an end.
    std::size_t n = decode(valid, i, cp);
    encode(to_lower(cp), out);
    i += n;
  }
  return out;
}

}  // namespace druvo
