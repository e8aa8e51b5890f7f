// The decoder of the packed directory records the bulk attribute read returns: the first byte
// of the input is the record count, the rest the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/bulk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t count = data[0];
  // A buffer of its own, so that a read past its end is caught as one.
  std::size_t len = size - 1;
  auto buffer = std::make_unique<unsigned char[]>(len == 0 ? 1 : len);
  if (len > 0) std::memcpy(buffer.get(), data + 1, len);
  druvo::Found found;
  (void)druvo::bulk::fold_records(buffer.get(), len, count, "/dir", found);
  return 0;
}
