// The performance trace: how long the expensive user-interface operations take, written to
// standard error as "druvo-perf" lines when DRUVO_TRACE or DRUVO_BENCH is set (any value, the
// empty one too), and the benchmark that DRUVO_BENCH runs instead of a scan.
//
// A span costs one clock reading and one environment look-up at each end when tracing is off;
// nothing is formatted or written.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/scanner.h"

namespace druvo::app::trace {

using Clock = std::chrono::steady_clock;

// Whether tracing is on: DRUVO_TRACE or DRUVO_BENCH present in the environment. Read anew on
// every call, so a test can switch it.
bool enabled();

// The trace line for a span: "druvo-perf {name} {microseconds:.1}us", then " " and the detail
// when there is one, then a line break.
std::string format_line(std::string_view name, std::chrono::nanoseconds elapsed, std::string_view detail);

// Writes the span's line to standard error when tracing is on.
void emit(std::string_view name, std::chrono::nanoseconds elapsed, std::string_view detail = {});

// Times the enclosing scope: made at an operation's start, emitted when it ends, on every path.
// `name` must be static text.
class Span {
 public:
  explicit Span(const char* name) : name_(name), start_(enabled() ? Clock::now() : Clock::time_point{}) {}
  // A span whose detail is "n={count}" (formatted only when the line is written).
  Span(const char* name, std::size_t count) : Span(name) { count_ = count; }
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

 private:
  const char* name_;
  Clock::time_point start_;  // the epoch when tracing was off at the start: nothing is emitted
  std::optional<std::size_t> count_;
};

// The 30 synthetic targets of the benchmark.
std::vector<TargetDir> bench_targets();

// What the benchmark drives: the surfaces, the status item, the hoverable rows and the live
// patches. The application's views implement it; tests use a recording one.
class BenchSurface {
 public:
  virtual ~BenchSurface() = default;
  virtual void refresh() = 0;
  virtual void refresh_status() = 0;
  virtual bool popover_shown() = 0;
  virtual void show_popover() = 0;
  virtual void close_popover() = 0;
  virtual void toggle() = 0;
  // Collects the hoverable rows of the content shown now, depth first; returns how many.
  virtual std::size_t collect_hover() = 0;
  // Row `i` of the last collection: its pointer-entered or pointer-exited handling.
  virtual void hover(std::size_t i, bool entered) = 0;
  // Row `i`'s highlight on or off, drawn now when `display_now`, else when the loop next paints.
  virtual void paint_hover(std::size_t i, bool on, bool display_now) = 0;
  virtual bool sizes_arrived(const std::vector<std::size_t>& indices) = 0;
  virtual bool selection_changed() = 0;
  virtual bool totals_changed() = 0;
  virtual bool chrome_changed() = 0;
  // Ends the application.
  virtual void terminate() = 0;
};

// The figures of one benchmark run, in the order of its summary line.
struct BenchSummary {
  std::size_t rows = 0;
  double refresh_ms = 0;
  double show_first_ms = 0;
  double show_again_ms = 0;
  double reopen_old_ms = 0;
  double reopen_new_ms = 0;
  double status_us = 0;
  double hover_enter_us = 0;
  double hover_exit_us = 0;
  double hover_paint_us = 0;
  double sizes_arrived_us = 0;
  double sizes_settled_us = 0;
  double selection_us = 0;
  double totals_us = 0;
  double chrome_us = 0;
  std::size_t show_all_rows = 0;
  double refresh_all_ms = 0;
  double hover_paint_all_us = 0;
};

// "druvo-perf bench summary rows=… hover_paint_all_us=…" with a line break.
std::string summary_line(const BenchSummary& s);

// Puts the synthetic targets into the state: all settled, no reclaim figure, the selection reset,
// the scan page.
void seed_state();

// At the end of start-up: with DRUVO_BENCH set, seeds the state, refreshes the surface and queues
// the benchmark on the main queue, so that it starts once the event loop runs. Otherwise nothing.
// `surface` must outlive the queued run.
void maybe_schedule(BenchSurface& surface);

// The benchmark's sixteen timed steps on the main thread, then the summary line, "druvo-perf
// bench done" and the end of the application. Off the main thread it writes a line saying so
// and does nothing else. Returns the figures (tests read them).
std::optional<BenchSummary> run_bench(BenchSurface& surface);

}  // namespace druvo::app::trace
