/*
 * Estimates the time left in a clean from the bytes freed so far. The clock kept here is passed to
 * `tick`, whose seconds serve as the elapsed time for `eta_label`.
 */
#include "app/ui/text/pace.h"

#include <cmath>

#include "core/saturating.h"

namespace druvo::ui::pace {

std::uint64_t finished_count(const app::CleanProgress& progress) {
  std::uint64_t n = 0;
  for (const app::CleanItem& item : progress.items) n += app::is_final(item.state) ? 1 : 0;
  return n;
}

double tick(std::optional<Clock>& clock, const app::CleanProgress& progress, Instant now) {
  std::uint64_t finished = finished_count(progress);
  bool fresh = progress.freed == 0 && finished == 0;
  // `!clock` must come before the comparisons that read through it.
  if (fresh || !clock || finished < clock->finished || progress.total != clock->total) {
    clock = Clock{now, finished, progress.total};
  }
  return std::chrono::duration<double>(now - clock->start).count();
}

std::optional<Clock>& clock() {
  static std::optional<Clock> CLOCK;
  return CLOCK;
}

std::optional<std::string> eta_label(const app::CleanProgress& progress, double elapsed) {
  // The negated comparison also turns away NaN, and the zero check keeps the division below
  // defined.
  if (finished_count(progress) == 0 || !(elapsed >= 2) || progress.freed == 0) return std::nullopt;
  std::uint64_t remaining = 0;
  for (const app::CleanItem& item : progress.items) {
    // An item being removed counts at its full size until its state is final.
    if (!app::is_final(item.state)) remaining = sat_add(remaining, item.size);
  }
  if (remaining == 0) return std::nullopt;
  double estimate = elapsed * double(remaining) / double(progress.freed);
  if (!std::isfinite(estimate) || estimate > 3600) return std::nullopt;
  std::string n;
  // The unit is chosen before rounding up: 89.5 gives "90s", while 90 gives 1.5 minutes, shown as
  // "2m".
  if (estimate < 90) {
    n = std::to_string(std::max<long long>(static_cast<long long>(std::ceil(estimate)), 1)) + "s";
  } else {
    n = std::to_string(static_cast<long long>(std::ceil(estimate / 60))) + "m";
  }
  return "~" + n + " left";
}

}  // namespace druvo::ui::pace
