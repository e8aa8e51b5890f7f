#include "core/trim.h"

#include <gtest/gtest.h>

namespace druvo {
namespace {

TEST(TrimSpace, AsciiAndUnicodeWhiteSpace) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {"  \t\r\n", ""},
      {"build\r", "build"},
      {" \tbuild/ \r", "build/"},
      {"\xC2\xA0"
       "build"
       "\xE3\x80\x80",
       "build"},                               // no-break space, ideographic space
      {"\xE2\x80\x83x y\xE2\x80\xA8", "x y"},  // em space, line separator
      {"\xC2\xB7x", "\xC2\xB7x"},              // middle dot is not white space
      {"\xFF x \xA0", "\xFF x \xA0"},          // stray bytes are not trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(trim_space(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace druvo
