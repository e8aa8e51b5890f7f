// The pace of a clean: the rate clock the estimate is measured from, and the estimate itself
// ("~40s left").
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/logic/state.h"

namespace druvo::ui::pace {

using Instant = std::chrono::steady_clock::time_point;

// When the current rate measurement started, with the finished count and total it started at.
struct Clock {
  Instant start;
  std::uint64_t finished = 0;
  std::uint64_t total = 0;
};

// Items whose state is final (removed, partly removed, failed or left in place).
std::uint64_t finished_count(const app::CleanProgress& progress);

// Seconds since the clock started, restarting it first when nothing is freed or finished yet,
// when it is unset, when the finished count went down or when the total changed.
double tick(std::optional<Clock>& clock, const app::CleanProgress& progress, Instant now);

// CLOCK, the main thread's clock of the clean on screen.
std::optional<Clock>& clock();

// "~{n}s left" below 90 seconds, "~{n}m left" up to an hour; nothing before a target is finished
// and some bytes are freed, in the first 2 seconds, with nothing left to free, or beyond an hour.
std::optional<std::string> eta_label(const app::CleanProgress& progress, double elapsed);

}  // namespace druvo::ui::pace
