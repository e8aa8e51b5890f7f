// Micro-benchmarks of the tray application's pictures: the treemap layout of the usage map and
// the clean plate, and the live patch of the clean page for one progress hop.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <random>

#include "app/logic/dispatcher.h"
#include "app/logic/state.h"
#include "app/logic/testing.h"
#include "app/platform/appearance.h"
#include "app/ui/clean/clean_view.h"
#include "app/ui/kit/layout.h"
#include "app/ui/map/treemap.h"
#include "app/ui/scan/live.h"

namespace {

using namespace druvo;

std::vector<std::uint64_t> sizes(std::size_t n) {
  std::mt19937_64 rng(7);
  std::vector<std::uint64_t> out(n);
  for (auto& s : out) s = 1 + rng() % (std::uint64_t(1) << 34);
  return out;
}

void BM_Treemap(benchmark::State& state) {
  std::vector<std::uint64_t> input = sizes(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ui::treemap::cells(input, 535, 544));
}
BENCHMARK(BM_Treemap)->Arg(30)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One progress hop of a 30-target clean on the window's clean page: figures, path, plate and the
// list lines that changed.
void BM_ProgressChanged(benchmark::State& state) {
  Config config;
  app::AppState s(config);
  for (int i = 0; i < 30; ++i) {
    TargetDir t;
    t.path = "/nowhere/p" + std::to_string(i) + "/node_modules";
    t.size = std::uint64_t(30 - i) << 20;
    t.kind = TargetKind::NodeModules;
    s.targets.push_back(t);
  }
  app::CleanProgress p;
  for (std::size_t i = 0; i < 30; ++i) p.items.push_back({"p" + std::to_string(i), i, s.targets[i].size, 0, app::ItemState::Waiting});
  p.total = 30;
  s.page = app::Page::Clean;
  s.clean = p;
  app::install(std::move(s));
  druvo::platform::set_reduce_motion_override(true);  // measure the patch, not the animations
  ui::layout::WindowScope window(ui::layout::Size{960, 640});
  ui::layout::WidthScope width(960);
  app::testing::Recorder recorder;
  app::MenuHandler handler(recorder, recorder);
  platform::View* page = app::with_state_ret<platform::View*>(nullptr, [&](app::AppState& st) {
    return ui::clean_view::build(st, ui::Theme::light(), handler);
  });
  page->show();
  std::size_t step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    app::CleanProgress next = p;
    std::size_t k = step++ % 30;
    for (std::size_t i = 0; i < k; ++i) next.items[i].state = app::ItemState::Removed;
    next.items[k].state = app::ItemState::Removing;
    app::with_state([&](app::AppState& st) { st.clean = next; });
    state.ResumeTiming();
    benchmark::DoNotOptimize(ui::live::progress_changed());
  }
  ui::live::drop();
  delete page;
  app::uninstall();
}
BENCHMARK(BM_ProgressChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
