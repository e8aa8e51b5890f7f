// What a trace span costs where it times the application's operations: with tracing off it must
// not show next to the microseconds a hover or a live patch takes.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/logic/trace.h"

namespace {

void BM_NoSpan(benchmark::State& state) {
  int x = 0;
  for (auto _ : state) benchmark::DoNotOptimize(++x);
}
BENCHMARK(BM_NoSpan);

void BM_SpanTracingOff(benchmark::State& state) {
  unsetenv("DRUVO_TRACE");
  unsetenv("DRUVO_BENCH");
  int x = 0;
  for (auto _ : state) {
    druvo::app::trace::Span span("hover-enter");
    benchmark::DoNotOptimize(++x);
  }
}
BENCHMARK(BM_SpanTracingOff);

void BM_CountedSpanTracingOff(benchmark::State& state) {
  unsetenv("DRUVO_TRACE");
  unsetenv("DRUVO_BENCH");
  int x = 0;
  for (auto _ : state) {
    druvo::app::trace::Span span("sizes_arrived", 30);
    benchmark::DoNotOptimize(++x);
  }
}
BENCHMARK(BM_CountedSpanTracingOff);

}  // namespace

BENCHMARK_MAIN();
