// A project's .gitignore: the first line of the input is the folder name asked about, the rest the
// file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/gitignore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t end = input.find('\n');
  std::string_view name = input.substr(0, end);
  std::string_view text = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  (void)druvo::gitignore::lists(text, name);
  return 0;
}
