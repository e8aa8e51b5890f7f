#include "core/timestamp.h"

#include <ctime>
#include <limits>

#include "core/saturating.h"

namespace druvo {

Timestamp Timestamp::now() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return from(ts);
}

Duration Duration::days(std::uint64_t n) { return {sat_mul(n, 86400), 0}; }

std::optional<Duration> elapsed(Timestamp earlier, Timestamp later) {
  if (earlier > later) return std::nullopt;
  // The difference of two int64 values may not fit an int64; compute it unsigned.
  std::uint64_t secs = static_cast<std::uint64_t>(later.secs) - static_cast<std::uint64_t>(earlier.secs);
  std::uint32_t nanos;
  if (later.nanos >= earlier.nanos) {
    nanos = later.nanos - earlier.nanos;
  } else {
    secs -= 1;
    nanos = 1'000'000'000u + later.nanos - earlier.nanos;
  }
  return Duration{secs, nanos};
}

}  // namespace druvo
