// Byte counts never wrap: every sum or product of sizes stops at the largest 64-bit value.
#pragma once

#include <cstdint>
#include <limits>

namespace druvo {

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

constexpr std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > U64_MAX - b ? U64_MAX : a + b;
}

constexpr std::uint64_t sat_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

constexpr std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  return (a != 0 && b > U64_MAX / a) ? U64_MAX : a * b;
}

}  // namespace druvo
