/*
 * Reads a cache text in one forward pass, without building a document tree. read_written_store
 * checks the encoding, then hands one Cursor to helpers that consume the header, the size lines
 * and the optional attribution. The helpers share the cursor's position, so they must be called in
 * the order of the layout. A helper that fails may leave the position advanced and its output half
 * filled; the failure is passed up and the entry function returns nothing, discarding both.
 */
#include "core/cache_text.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"

namespace druvo::cache {

namespace {

constexpr std::uint64_t TOML_MAX = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// A position in the text; every reading step either consumes what it expects or fails, and the
// first failure declines the whole text.
class Cursor {
 public:
  // Keeps a view, so the text must outlive the cursor; the strings that quoted() returns are
  // copies and need not.
  explicit Cursor(std::string_view text) : text_(text) {}

  bool at_end() const { return at_ == text_.size(); }
  bool next_is(char c) const { return at_ < text_.size() && text_[at_] == c; }

  // On a mismatch the position stays put, so callers can also use this to test for optional text
  // such as the "]" of an empty list. Near the end substr returns a shorter piece, which simply
  // compares unequal.
  bool literal(std::string_view expected) {
    if (text_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }

  // A TOML decimal integer as the writer writes one: digits only, no leading zero, no sign, no
  // underscore, at most 2^63 - 1.
  std::optional<std::uint64_t> integer() {
    std::size_t start = at_;
    std::uint64_t value = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
      // Tested before multiplying, so value cannot overflow. After 922337203685477580 a digit 7
      // gives exactly 2^63 - 1 and passes, while for 8 the bound falls to 922337203685477579 and
      // the number is declined.
      if (value > (TOML_MAX - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
      ++at_;
    }
    std::size_t digits = at_ - start;
    if (digits == 0 || (digits > 1 && text_[start] == '0')) return std::nullopt;
    return value;
  }

  // A TOML basic string with the escapes the writer uses: \" \\ \n \t \r and \u00XX for the
  // other control characters. Raw control characters and every other escape decline.
  std::optional<std::string> quoted() {
    if (!literal("\"")) return std::nullopt;
    std::string out;
    for (;;) {
      // The plain run up to the next quote, backslash or control character, copied at once.
      std::size_t run = at_;
      while (run < text_.size()) {
        // Without the cast, bytes of multi-byte UTF-8 characters would be negative where char is
        // signed and would count as control characters.
        auto c = static_cast<unsigned char>(text_[run]);
        if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F) break;
        ++run;
      }
      out.append(text_.substr(at_, run - at_));
      at_ = run;
      if (at_ >= text_.size()) return std::nullopt;
      char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\' || at_ >= text_.size()) return std::nullopt;  // a raw control character
      switch (text_[at_++]) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'u': {
          std::optional<unsigned> code = hex4();
          if (!code || (*code >= 0x20 && *code != 0x7F)) return std::nullopt;
          out.push_back(static_cast<char>(*code));
          break;
        }
        default: return std::nullopt;
      }
    }
  }

  // "[" integers separated by ", " "]".
  std::optional<std::vector<std::uint64_t>> integers() {
    std::vector<std::uint64_t> out;
    if (!literal("[")) return std::nullopt;
    if (literal("]")) return out;
    // After ", " another integer must follow, so a trailing comma declines although TOML permits
    // one in arrays.
    do {
      std::optional<std::uint64_t> v = integer();
      if (!v) return std::nullopt;
      out.push_back(*v);
    } while (literal(", "));
    if (!literal("]")) return std::nullopt;
    return out;
  }

 private:
  std::optional<unsigned> hex4() {
    if (text_.size() - at_ < 4) return std::nullopt;
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text_[at_++];
      unsigned digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else {
        return std::nullopt;
      }
      value = value * 16 + digit;
    }
    return value;
  }

  std::string_view text_;
  // Stays at or below text_.size(), which keeps substr from throwing and the subtraction in hex4
  // from wrapping.
  std::size_t at_ = 0;
};

// `"path" = { modified = N, content_modified = N, measured = N, bytes = N }` and its line feed.
bool read_size_line(Cursor& c, Store& store) {
  std::optional<std::string> path = c.quoted();
  if (!path || !c.literal(" = { modified = ")) return false;
  std::optional<std::uint64_t> modified = c.integer();
  if (!modified || !c.literal(", content_modified = ")) return false;
  std::optional<std::uint64_t> content = c.integer();
  if (!content || !c.literal(", measured = ")) return false;
  std::optional<std::uint64_t> measured = c.integer();
  if (!measured || !c.literal(", bytes = ")) return false;
  std::optional<std::uint64_t> bytes = c.integer();
  if (!bytes || !c.literal(" }\n")) return false;
  // A path given twice is an error of the document, which the general parser reports.
  return store.sizes.emplace(std::move(*path), Sized{*modified, *content, *measured, *bytes}).second;
}

// Leaves the line feed after the list to the caller, whose next literal begins with it.
bool read_fingerprint(Cursor& c, Attributed& a) {
  if (!c.literal("fingerprint = [")) return false;
  if (c.literal("]")) return true;
  do {
    if (!c.literal("[")) return false;
    std::optional<std::string> path = c.quoted();
    if (!path || !c.literal(", ")) return false;
    std::optional<std::uint64_t> bytes = c.integer();
    if (!bytes || !c.literal(", ")) return false;
    std::optional<std::uint64_t> nanos = c.integer();
    if (!nanos || !c.literal("]")) return false;
    a.fingerprint.emplace_back(std::move(*path), *bytes, *nanos);
  } while (c.literal(", "));
  return c.literal("]");
}

bool read_shared(Cursor& c, Attribution& value) {
  if (!c.literal("shared = [")) return false;
  if (c.literal("]")) return true;
  do {
    if (!c.literal("[")) return false;
    std::optional<std::vector<std::uint64_t>> positions = c.integers();
    if (!positions || !c.literal(", ")) return false;
    std::optional<std::uint64_t> bytes = c.integer();
    if (!bytes || !c.literal("]")) return false;
    std::vector<std::uint32_t> narrow;
    narrow.reserve(positions->size());
    for (std::uint64_t p : *positions) {
      // Checked before narrowing, which would turn 4294967296 into position 0.
      if (p > std::numeric_limits<std::uint32_t>::max()) return false;
      narrow.push_back(static_cast<std::uint32_t>(p));
    }
    value.shared.emplace_back(std::move(narrow), *bytes);
  } while (c.literal(", "));
  return c.literal("]");
}

// The first literal starts with the blank line that follows the sizes. `||` evaluates from left to
// right and stops at the first failure, which keeps the reads in layout order.
bool read_attribution(Cursor& c, Attributed& a) {
  if (!c.literal("\n[attribution]\n") || !read_fingerprint(c, a) || !c.literal("\nmeasured = ")) return false;
  std::optional<std::uint64_t> measured = c.integer();
  if (!measured || !c.literal("\n\n[attribution.value]\nexclusive = ")) return false;
  a.measured = *measured;
  std::optional<std::vector<std::uint64_t>> exclusive = c.integers();
  if (!exclusive || !c.literal("\n")) return false;
  a.value.exclusive = std::move(*exclusive);
  return read_shared(c, a.value) && c.literal("\n");
}

}  // namespace

std::optional<Store> read_written_store(std::string_view text) {
  // Checked once for the whole text, because quoted() copies bytes from 0x80 up without looking at
  // them.
  if (!is_valid_utf8(text)) return std::nullopt;
  Cursor c(text);
  Store store;
  if (!c.literal("[sizes]\n")) return std::nullopt;
  while (c.next_is('"')) {
    if (!read_size_line(c, store)) return std::nullopt;
  }
  // "[sizes]" alone is a complete, empty store. Anything left after the size lines has to be one
  // attribution that reaches exactly to the end.
  if (!c.at_end()) {
    Attributed a;
    if (!read_attribution(c, a) || !c.at_end()) return std::nullopt;
    store.attribution = std::move(a);
  }
  return store;
}

}  // namespace druvo::cache
