/*
 * Checks the fast reader against the writer and the general parser. Texts from format_store must
 * be accepted and give the same store through both readers; other layouts must be declined, with
 * parse_store then agreeing with the general parser. Random edits of a written text probe the
 * border between the two cases.
 */
#include "core/cache_text.h"

#include <gtest/gtest.h>

#include <string>

namespace druvo::cache {
namespace {

Store sample() {
  Store store;
  store.sizes["/home/u/app/node_modules"] = Sized{1, 2, 3, 4};
  // The NUL is appended as a char because the string constructor stops at the first NUL of a
  // literal. The size is 2^63 - 1, the largest the format holds, so it comes back unreduced.
  store.sizes[std::string("/odd/\"q\"\\b\t\n\r\x01\x1f\x7f\xc3\xa9") + '\0' + "nul"] = Sized{0, 0, 0, 9'223'372'036'854'775'807};
  Attributed a;
  a.fingerprint = {{"/home/u/app/node_modules", 4, 5}, {"/x\ty", 0, 0}};
  a.measured = 6;
  a.value.exclusive = {7, 8};
  // Covers a usual entry, an empty list of positions and the largest position that fits 32 bits.
  a.value.shared = {{{0, 1}, 9}, {{}, 0}, {{4'294'967'295u}, 1}};
  store.attribution = a;
  return store;
}

TEST(CacheText, ReadsWhatTheWriterWritesAsTheGeneralParserDoes) {
  for (const Store& store : {Store{}, sample()}) {
    std::string text = format_store(store);
    std::optional<Store> fast = read_written_store(text);
    ASSERT_TRUE(fast) << text;
    EXPECT_EQ(*fast, store);
    EXPECT_EQ(parse_toml_store(text), fast);
  }
  Store no_attribution = sample();
  no_attribution.attribution.reset();
  EXPECT_EQ(read_written_store(format_store(no_attribution)), no_attribution);
}

TEST(CacheText, DeclinesEveryOtherLayoutAndTheGeneralParserDecides) {
  const std::string line = "\"/a\" = { modified = 1, content_modified = 2, measured = 3, bytes = 4 }\n";
  struct Case {
    const char* what;
    std::string text;
    bool valid;  // whether the general parser reads a store from it
  };
  const Case cases[] = {
      {"a comment", "[sizes]\n# note\n" + line, true},
      {"other spacing", "[sizes]\n\"/a\" = {modified = 1, content_modified = 2, measured = 3, bytes = 4}\n", true},
      {"a sub-table", "[sizes.\"/a\"]\nmodified = 1\ncontent_modified = 2\nmeasured = 3\nbytes = 4\n", true},
      {"an unknown key first", "version = 2\n[sizes]\n" + line, true},
      {"keys in another order", "[sizes]\n\"/a\" = { bytes = 4, modified = 1, content_modified = 2, measured = 3 }\n", true},
      {"a raw tab in a path", "[sizes]\n\"/a\tb\" = { modified = 1, content_modified = 2, measured = 3, bytes = 4 }\n", true},
      {"an escape the writer never uses", "[sizes]\n\"/\\u00e9\" = { modified = 1, content_modified = 2, measured = 3, bytes = 4 }\n", true},
      {"an underscore in a number", "[sizes]\n\"/a\" = { modified = 1_0, content_modified = 2, measured = 3, bytes = 4 }\n", true},
      {"no final line feed", "[sizes]\n" + line.substr(0, line.size() - 1), true},
      {"a leading zero", "[sizes]\n\"/a\" = { modified = 01, content_modified = 2, measured = 3, bytes = 4 }\n", false},
      {"a sign", "[sizes]\n\"/a\" = { modified = -1, content_modified = 2, measured = 3, bytes = 4 }\n", false},
      {"beyond 2^63 - 1", "[sizes]\n\"/a\" = { modified = 9223372036854775808, content_modified = 2, measured = 3, bytes = 4 }\n", false},
      {"the same path twice", "[sizes]\n" + line + line, false},
      {"the same path spelt twice", "[sizes]\n" + line + "\"\\u002Fa\"" + line.substr(4), false},
      {"a missing field", "[sizes]\n\"/a\" = { modified = 1, content_modified = 2, measured = 3 }\n", false},
      {"text after the end", "[sizes]\n" + line + "x", false},
      {"a position beyond 32 bits",
       "[sizes]\n\n[attribution]\nfingerprint = []\nmeasured = 1\n\n[attribution.value]\nexclusive = []\n"
       "shared = [[[4294967296], 1]]\n",
       false},
  };
  for (const Case& c : cases) {
    // The fast reader has to decline valid and invalid cases alike; `valid` only describes the
    // general parser. The last check shows that parse_store does not take a decline for a final
    // answer.
    EXPECT_FALSE(read_written_store(c.text)) << c.what;
    EXPECT_EQ(parse_toml_store(c.text).has_value(), c.valid) << c.what;
    EXPECT_EQ(parse_store(c.text), parse_toml_store(c.text)) << c.what;
  }
}

TEST(CacheText, MutatedTextsAreReadAlikeOrDeclined) {
  // A small fuzz in the suite itself: single-byte changes, cuts and insertions of the writer's
  // text, each of which the fast reader must read exactly as the general parser does, or decline.
  const std::string text = format_store(sample());
  const std::string alphabet = "\"\\ ,=[]{}\n\t0189-_u#aAzZ.\x01";
  // A fixed seed repeats the same draws on every run. It must not be zero, since shifts and
  // exclusive-ors would then yield zero for ever.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&](std::uint64_t bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % bound;
  };
  int accepted = 0;
  for (int round = 0; round < 3'000; ++round) {
    std::string t = text;
    for (std::uint64_t edits = 1 + next(3); edits > 0; --edits) {
      // next() divides by its bound, so t must not become empty: three edits remove at most 12
      // bytes, far fewer than the sample's text has.
      std::size_t at = next(t.size());
      switch (next(3)) {
        case 0: t[at] = alphabet[next(alphabet.size())]; break;
        case 1: t.erase(at, 1 + next(4)); break;
        default: t.insert(at, 1, alphabet[next(alphabet.size())]); break;
      }
    }
    std::optional<Store> fast = read_written_store(t);
    if (!fast) continue;
    ++accepted;
    // Both sides are optionals, so this also fails when the general parser rejects a text that the
    // fast reader accepted.
    ASSERT_EQ(fast, parse_toml_store(t)) << t;
  }
  EXPECT_GT(accepted, 0) << "some edits (digits, path bytes) keep the layout";
}

TEST(CacheText, InvalidUtf8IsNeverRead) {
  // Apart from the byte 0xFF this is the writer's exact layout, so only the encoding check can
  // decline it; quoted() would take the byte as part of a plain run.
  std::string text = "[sizes]\n\"/a\xff\" = { modified = 1, content_modified = 2, measured = 3, bytes = 4 }\n";
  EXPECT_FALSE(read_written_store(text));
}

}  // namespace
}  // namespace druvo::cache
