// Micro-benchmarks of the terminal picker of `druvo clean -i`: opening the list on the targets
// discovery found, one key with the screen drawn again, a frame of sizes arriving, and the sort
// that follows. The terminal itself (ncurses sending only the cells that changed) is left out.
#include <benchmark/benchmark.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "cli/picker_input.h"
#include "cli/picker_list.h"
#include "cli/picker_screen.h"

namespace {

using namespace druvo;
using namespace druvo::cli;

constexpr std::int64_t NOW = 2'000'000'000;

// `n` targets in the shapes of a developer's home: most node_modules, then Rust targets and
// build outputs, under paths of a realistic depth.
std::vector<TargetDir> found(std::size_t n) {
  std::vector<TargetDir> out;
  out.reserve(n);
  const TargetKind kinds[] = {TargetKind::NodeModules, TargetKind::NodeModules, TargetKind::Target, TargetKind::Build};
  const char* leaves[] = {"node_modules", "node_modules", "target", "dist"};
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t k = i % 4;
    std::string path = "/home/dev/Develop/client-" + std::to_string(i / 50) + "/packages/project-" +
                       std::to_string(i) + "/" + leaves[k];
    out.push_back(TargetDir{.path = path, .modified = {NOW - 86400 * std::int64_t(i % 90), 0}, .kind = kinds[k]});
  }
  return out;
}

struct Sized {
  std::size_t index;
  std::uint64_t bytes;
};

std::vector<Sized> arrivals(std::size_t n) {
  std::mt19937_64 rng(7);
  std::vector<Sized> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = {i, 4096 + rng() % (std::uint64_t(1) << 30)};
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

void set_locale() { std::setlocale(LC_CTYPE, "C.UTF-8"); }

// From the discovered list to the first screen: what stands between discovery's end and the
// user seeing the list.
void BM_OpenAndDraw(benchmark::State& state) {
  set_locale();
  std::vector<TargetDir> targets = found(std::size_t(state.range(0)));
  for (auto _ : state) {
    PickerList list(targets, {NOW, 0});
    PickerInput input(list, Duration::days(30), false);
    PickerScreen screen;
    benchmark::DoNotOptimize(screen.draw(list, input, ScreenFacts{}, 80, 24));
  }
}
BENCHMARK(BM_OpenAndDraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One key while sizes still arrive: handled, and the screen drawn again (half the targets
// measured, the list unsorted, the cursor deep in it).
void BM_KeyAndDraw(benchmark::State& state) {
  set_locale();
  std::size_t n = std::size_t(state.range(0));
  PickerList list(found(n), {NOW, 0});
  std::vector<Sized> sized = arrivals(n);
  for (std::size_t i = 0; i < n / 2; ++i) list.measured(sized[i].index, sized[i].bytes, Timestamp{NOW - 86400, 0}, 0);
  PickerInput input(list, Duration::days(30), false);
  PickerScreen screen;
  list.move(std::ptrdiff_t(n / 2));
  bool down = true;
  for (auto _ : state) {
    input.press(PickerKey::of(down ? PickerKey::Kind::Down : PickerKey::Kind::Up), 22, {NOW, 0});
    input.press(PickerKey::of(' '), 22, {NOW, 0});
    down = !down;
    benchmark::DoNotOptimize(screen.draw(list, input, ScreenFacts{.measuring = true}, 80, 24));
  }
}
BENCHMARK(BM_KeyAndDraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A filter typed letter by letter over every target.
void BM_FilterKey(benchmark::State& state) {
  set_locale();
  PickerList list(found(std::size_t(state.range(0))), {NOW, 0});
  PickerInput input(list, Duration::days(30), false);
  PickerScreen screen;
  input.press(PickerKey::of('/'), 22, {NOW, 0});
  bool add = true;
  for (auto _ : state) {
    input.press(add ? PickerKey::of('7') : PickerKey::of(PickerKey::Kind::Backspace), 22, {NOW, 0});
    add = !add;
    benchmark::DoNotOptimize(screen.draw(list, input, ScreenFacts{}, 80, 24));
  }
}
BENCHMARK(BM_FilterKey)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The sort once the user holds still, with every size in.
void BM_Sort(benchmark::State& state) {
  set_locale();
  std::size_t n = std::size_t(state.range(0));
  PickerList list(found(n), {NOW, 0});
  for (const Sized& s : arrivals(n)) list.measured(s.index, s.bytes, Timestamp{NOW - 86400, 0}, 0);
  for (auto _ : state) {
    list.sort();
    list.measured(0, std::uint64_t(state.iterations()), Timestamp{NOW, 0}, 0);  // unsorted again
  }
}
BENCHMARK(BM_Sort)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
