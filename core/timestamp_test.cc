/*
 * Checks `elapsed` at its edges (a borrow, reversed and equal times, the full int64 range) and the
 * cap of `Duration::days`.
 */
#include "core/timestamp.h"

#include <gtest/gtest.h>

#include <limits>

namespace druvo {
namespace {

TEST(Elapsed, BorrowsNanoseconds) {
  // 12.1 s minus 10.9 s is 1.2 s: one of the 2 seconds is borrowed.
  auto d = elapsed({10, 900'000'000}, {12, 100'000'000});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->secs, 1u);
  EXPECT_EQ(d->nanos, 200'000'000u);
}

TEST(Elapsed, LaterStartGivesNothing) {
  EXPECT_FALSE(elapsed({12, 0}, {11, 999'999'999}));
  EXPECT_FALSE(elapsed({12, 1}, {12, 0}));
  EXPECT_TRUE(elapsed({12, 0}, {12, 0}));
}

TEST(Elapsed, EpochAgeIsDecadesNotAbsent) {
  auto d = elapsed(Timestamp::epoch(), Timestamp::now());
  ASSERT_TRUE(d);
  EXPECT_GT(whole_days(*d), 365u * 50);
}

TEST(Elapsed, ExtremeRangeDoesNotOverflow) {
  constexpr auto lo = std::numeric_limits<std::int64_t>::min();
  constexpr auto hi = std::numeric_limits<std::int64_t>::max();
  auto d = elapsed({lo, 0}, {hi, 0});
  ASSERT_TRUE(d);
  // The span is 2^64 - 1, exactly what the unsigned field can hold.
  EXPECT_EQ(d->secs, std::numeric_limits<std::uint64_t>::max());
}

TEST(DurationDays, Saturates) {
  EXPECT_EQ(Duration::days(14).secs, 14u * 86400);
  // The product is about 3.5e21, beyond the uint64 maximum of about 1.8e19.
  EXPECT_EQ(Duration::days(40000000000000000ULL).secs, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace druvo
