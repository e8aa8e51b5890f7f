// Points in time and durations as seconds and nanoseconds since the Unix epoch, the form every
// stage of the pipeline stores, compares and caches.
#pragma once

#include <sys/stat.h>

#include <compare>
#include <cstdint>
#include <optional>

namespace druvo {

struct Timestamp {
  std::int64_t secs = 0;   // seconds since 1970-01-01 00:00:00 UTC; negative before it
  std::uint32_t nanos = 0;  // 0 to 999,999,999

  static Timestamp epoch() { return {}; }
  static Timestamp now();
  static Timestamp from(const struct timespec& ts) {
    return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
  }

  friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// A non-negative span of time.
struct Duration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;

  static Duration days(std::uint64_t n);  // n × 86 400 seconds, saturating

  friend auto operator<=>(const Duration&, const Duration&) = default;
  friend bool operator==(const Duration&, const Duration&) = default;
};

// `later` minus `earlier`; nothing when `earlier` is after `later`.
std::optional<Duration> elapsed(Timestamp earlier, Timestamp later);

// Whole days in a duration (86 400 seconds each, rounded down).
inline std::uint64_t whole_days(Duration d) { return d.secs / 86400; }

}  // namespace druvo
