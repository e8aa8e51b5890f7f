/*
 * Times expensive interface operations and writes the results to standard error, and drives a
 * scripted benchmark over a surface supplied by the caller. Scoped spans and benchmark steps both
 * go through one emitter, which checks the environment on each call. At start-up the benchmark
 * fills the shared application state with synthetic targets, refreshes the surface and parks its
 * run in a mutex-guarded slot that a function sent to the main thread empties. The run's steps
 * depend on their order, since later ones use the popover, row collection and state left by
 * earlier ones.
 */
#include "app/logic/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "app/logic/mainthread.h"
#include "app/logic/state.h"
#include "app/platform/commands.h"

namespace druvo::app::trace {

namespace {

constexpr std::size_t BENCH_TARGETS = 30;

void write_err(const std::string& text) {
  // One write per line, so lines of other writers never cut into it.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

double micros(std::chrono::nanoseconds d) { return double(d.count()) / 1000.0; }

// dispatch::NEXT: at most one pending function for the main queue.
struct Next {
  // Guards `fn`, and is held only while the slot is filled or emptied, not while the function
  // runs.
  std::mutex mu;
  std::optional<std::function<void()>> fn;
};
Next& NEXT() {
  static Next next;
  return next;
}

// Runs `op` `repeats` times; the mean per run divided by `per` (at least 1), in nanoseconds.
template <typename F>
std::chrono::nanoseconds measure(std::size_t repeats, std::size_t per, F&& op) {
  auto start = Clock::now();
  for (std::size_t r = 0; r < repeats; ++r) op();
  auto total = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
  // A step over no rows passes 0 for `per`, which counts as 1 here and avoids a division by zero.
  // With 40 repeats over 30 rows the total is divided by 1200.
  std::size_t div = repeats * std::max<std::size_t>(per, 1);
  return std::chrono::nanoseconds(total.count() / static_cast<std::int64_t>(div));
}

// A timed step: `warm_up` once untimed (when given), then `op` `repeats` times; the mean per run
// divided by `per`. Its span line carries "n={repeats}" for a repeated step.
std::chrono::nanoseconds step(const char* name, std::size_t repeats, std::size_t per, const std::function<void()>& op,
                              const std::function<void()>& warm_up) {
  // An empty function, passed as `{}`, skips the warm-up, so the first run of `op` is itself
  // timed.
  if (warm_up) warm_up();
  auto d = measure(repeats, per, op);
  emit(name, d, repeats > 1 ? "n=" + std::to_string(repeats) : std::string());
  return d;
}

// A step whose warm-up is one untimed run of the operation itself.
std::chrono::nanoseconds step(const char* name, std::size_t repeats, std::size_t per, const std::function<void()>& op) {
  // `op` runs `repeats` + 1 times in all: a refresh step with 8 repeats calls it 9 times.
  return step(name, repeats, per, op, op);
}

double ms(std::chrono::nanoseconds d) { return micros(d) / 1000.0; }

}  // namespace

bool enabled() { return std::getenv("DRUVO_TRACE") != nullptr || std::getenv("DRUVO_BENCH") != nullptr; }

std::string format_line(std::string_view name, std::chrono::nanoseconds elapsed, std::string_view detail) {
  char figure[64];
  std::snprintf(figure, sizeof figure, "%.1f", micros(elapsed));
  // For example, "refresh", 1,234,567 ns and "n=8" give "druvo-perf refresh 1234.6us n=8".
  std::string line = "druvo-perf ";
  line.append(name).append(" ").append(figure).append("us");
  if (!detail.empty()) line.append(" ").append(detail);
  line.push_back('\n');
  return line;
}

void emit(std::string_view name, std::chrono::nanoseconds elapsed, std::string_view detail) {
  if (!enabled()) return;
  write_err(format_line(name, elapsed, detail));
}

Span::~Span() {
  // Without this check, a span begun with tracing off and ended with it on would report the time
  // since the clock's epoch. The opposite switch is caught by `emit`, which writes nothing once
  // tracing is off.
  if (start_ == Clock::time_point{}) return;
  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_);
  if (count_) {
    emit(name_, elapsed, "n=" + std::to_string(*count_));
  } else {
    emit(name_, elapsed);
  }
}

std::vector<TargetDir> bench_targets() {
  std::vector<TargetDir> out;
  out.reserve(BENCH_TARGETS);
  for (std::size_t i = 0; i < BENCH_TARGETS; ++i) {
    TargetDir t;
    t.path = "/Users/bench/proj" + std::to_string(i) + "/target";
    // Thirty targets over six values give five of each kind.
    t.kind = static_cast<TargetKind>(i % 6);
    // Sizes fall from 2,400,000,000 for the first target to 80,000,000 for the last, so the list
    // is already ordered largest first, with no ties.
    t.size = (BENCH_TARGETS - i) * 80'000'000ull;
    t.modified = Timestamp{1'700'000'000 - static_cast<std::int64_t>(i) * 86'400, 0};
    out.push_back(std::move(t));
  }
  return out;
}

std::string summary_line(const BenchSummary& s) {
  char buf[1024];
  std::snprintf(buf, sizeof buf,
                "druvo-perf bench summary rows=%zu refresh_ms=%.2f show_first_ms=%.2f show_again_ms=%.2f "
                "reopen_old_ms=%.2f reopen_new_ms=%.2f status_us=%.1f hover_enter_us=%.1f hover_exit_us=%.1f "
                "hover_paint_us=%.1f sizes_arrived_us=%.1f sizes_settled_us=%.1f selection_us=%.1f "
                "totals_us=%.1f chrome_us=%.1f show_all_rows=%zu refresh_all_ms=%.2f hover_paint_all_us=%.1f\n",
                s.rows, s.refresh_ms, s.show_first_ms, s.show_again_ms, s.reopen_old_ms, s.reopen_new_ms,
                s.status_us, s.hover_enter_us, s.hover_exit_us, s.hover_paint_us, s.sizes_arrived_us,
                s.sizes_settled_us, s.selection_us, s.totals_us, s.chrome_us, s.show_all_rows, s.refresh_all_ms,
                s.hover_paint_all_us);
  return buf;
}

void seed_state() {
  with_state([](AppState& s) {
    s.targets = bench_targets();
    s.settled.clear();
    // `settled` holds indices into `targets`, so it is rebuilt whenever the list is replaced; old
    // indices could point at other targets or past the end.
    for (std::size_t i = 0; i < s.targets.size(); ++i) s.settled.insert(i);
    s.reclaim.reset();
    s.reset_selection();
    s.page = Page::Scan;
  });
}

void maybe_schedule(BenchSurface& surface) {
  // Tests DRUVO_BENCH itself rather than `enabled()`, because DRUVO_TRACE alone must not replace
  // the state with synthetic targets.
  if (std::getenv("DRUVO_BENCH") == nullptr) return;
  seed_state();
  surface.refresh();
  {
    std::lock_guard lock(NEXT().mu);
    // A run already waiting is kept. A second call still posts a function, but that one finds the
    // slot empty and does nothing.
    if (!NEXT().fn) NEXT().fn = [&surface] { run_bench(surface); };
  }
  mainthread::run_on_main([] {
    std::optional<std::function<void()>> fn;
    {
      std::lock_guard lock(NEXT().mu);
      // Taken out under the lock and called after it is released, so a benchmark that reached
      // `maybe_schedule` again would not deadlock on the mutex.
      fn.swap(NEXT().fn);
    }
    if (fn) (*fn)();
  });
}

std::optional<BenchSummary> run_bench(BenchSurface& surface) {
  if (!platform::is_main_thread()) {
    write_err("druvo-perf bench: not on main thread\n");
    return std::nullopt;
  }
  write_err("druvo-perf bench start\n");
  BenchSummary s;
  BenchSurface& v = surface;

  // Rebuilding the surface and redrawing the status item.
  s.refresh_ms = ms(step("refresh", 8, 1, [&] { v.refresh(); }));
  s.status_us = micros(step("refresh_status", 20, 1, [&] { v.refresh_status(); }));

  // The popover: its first showing (which may make it), showing it again, reopening it after a
  // rebuild, and reopening it as the tray item's click does.
  s.show_first_ms = ms(step("show-first", 1, 1, [&] {
    if (!v.popover_shown()) v.show_popover();
  }, {}));
  s.show_again_ms = ms(step("show-again", 1, 1, [&] {
    v.close_popover();
    v.show_popover();
  }, {}));
  s.reopen_old_ms = ms(step("reopen-refresh+show", 1, 1, [&] {
    v.close_popover();
    v.refresh();
    v.show_popover();
  }, {}));
  // Closed first so that the toggle starts from a closed popover; the closing is part of the
  // measured time.
  s.reopen_new_ms = ms(step("reopen-toggle", 1, 1, [&] {
    v.close_popover();
    v.toggle();
  }, {}));

  // The hover highlights of the rows shown, per row.
  s.rows = v.collect_hover();
  // Captured by reference in `each_row`, so assigning the larger count further down also widens
  // the loops of the last step.
  std::size_t rows = s.rows;
  auto each_row = [&](auto&& fn) {
    for (std::size_t i = 0; i < rows; ++i) fn(i);
  };
  auto paint_once = [&] { each_row([&](std::size_t i) { v.paint_hover(i, true, false); }); };
  s.hover_enter_us = micros(step("hover-enter", 40, rows, [&] { each_row([&](std::size_t i) { v.hover(i, true); }); },
                                 paint_once));
  s.hover_exit_us =
      micros(step("hover-exit", 40, rows, [&] { each_row([&](std::size_t i) { v.hover(i, false); }); }, {}));
  // The figure covers a pair of paints, on and off, for each row.
  s.hover_paint_us = micros(step("hover-paint", 20, rows, [&] {
    each_row([&](std::size_t i) {
      v.paint_hover(i, true, false);
      v.paint_hover(i, false, false);
    });
  }));

  // The live patches: two thirds of the sizes arriving, then the rest; selection, totals, chrome.
  std::vector<std::size_t> first_two_thirds;
  // Gives indices 0 to 19, as 2 * 30 / 3 is 20.
  for (std::size_t i = 0; i < 2 * BENCH_TARGETS / 3; ++i) first_two_thirds.push_back(i);
  s.sizes_arrived_us = micros(step("sizes_arrived", 12, 1, [&] {
    // The state changes before the view is told. Replacing the set, not adding to it, lets every
    // repeat begin with the same 20 settled targets.
    with_state([&](AppState& st) { st.settled = IndexSet(first_two_thirds.begin(), first_two_thirds.end()); });
    v.sizes_arrived(first_two_thirds);
  }));
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < BENCH_TARGETS; ++i) all.push_back(i);
  s.sizes_settled_us = micros(step("sizes_arrived_settled", 8, 1, [&] {
    with_state([&](AppState& st) { st.settled = IndexSet(all.begin(), all.end()); });
    v.sizes_arrived(all);
  }));
  s.selection_us = micros(step("selection_changed", 12, 1, [&] { v.selection_changed(); }));
  s.totals_us = micros(step("totals_changed", 12, 1, [&] { v.totals_changed(); }));
  s.chrome_us = micros(step("chrome_changed", 12, 1, [&] { v.chrome_changed(); }));

  // Every group unfolded: the rebuild and the highlights drawn at once, per row.
  with_state([](AppState& st) {
    // Changes only the state; the warm-up of the following refresh step is the first rebuild with
    // the groups unfolded.
    for (ArtifactGroup g : ALL_GROUPS) st.expanded.insert(std::string(key(g)));
  });
  s.refresh_all_ms = ms(step("refresh-show-all", 4, 1, [&] { v.refresh(); }));
  if (!v.popover_shown()) v.show_popover();
  // Collected again after the rebuild, because row indices refer to the latest collection.
  s.show_all_rows = v.collect_hover();
  rows = s.show_all_rows;
  s.hover_paint_all_us = micros(step("hover-paint-all", 10, rows, [&] {
    each_row([&](std::size_t i) {
      v.paint_hover(i, true, true);
      v.paint_hover(i, false, true);
    });
  }));

  // Written directly rather than through `emit`, so the summary appears even when tracing is off
  // and the step lines are not. It precedes `terminate`, which may end the process.
  write_err(summary_line(s));
  write_err("druvo-perf bench done\n");
  v.terminate();
  return s;
}

}  // namespace druvo::app::trace
