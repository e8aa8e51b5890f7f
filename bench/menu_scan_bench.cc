// The tray application's scan page: a full rebuild of the popover page for 30 targets (build,
// layout and paint), the live patch on it after each kind of change (the patch itself; the paint
// that follows is not timed), a full rebuild of the window page for 1,000 and 10,000 targets,
// and one frame of scrolling the 10,000-target window. Runs headless (offscreen platform) with
// HOME in a temporary folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/logic/dispatcher.h"
#include "app/logic/state.h"
#include "app/platform/host.h"
#include "app/platform/scroll.h"
#include "app/ui/kit/scrolling.h"
#include "app/ui/scan/live.h"
#include "app/ui/shell/app_view.h"
#include "app/ui/shell/surface.h"

namespace {

namespace fs = std::filesystem;
using namespace druvo;

ui::AppView& app_view() {
  static ui::AppView view;
  return view;
}

// A home of `n` targets across three groups, measured, of varied sizes and ages.
void install_targets(std::size_t n) {
  Config config;
  config.scan_dirs = {fs::path(std::getenv("HOME"))};
  config.max_age_days = 7;
  app::AppState s(config);
  std::int64_t now = Timestamp::now().secs;
  for (std::size_t i = 0; i < n; ++i) {
    TargetDir t;
    TargetKind kinds[] = {TargetKind::Target, TargetKind::NodeModules, TargetKind::Build};
    t.kind = kinds[i % 3];
    t.path = fs::path(std::getenv("HOME")) / ("project-" + std::to_string(i)) /
             (t.kind == TargetKind::Target ? "target" : t.kind == TargetKind::NodeModules ? "node_modules" : "dist");
    t.size = 1'000'000 + (n - i) * 37'000;
    t.modified = Timestamp{now - std::int64_t(i % 40) * 86400, 0};
    s.targets.push_back(t);
    s.settled.insert(i);
  }
  s.expanded = {"rust", "node_modules", "build_output"};
  app::install(std::move(s));
}

// What the event loop does after each change: deletes the views put aside, lays out and paints.
void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void BM_PopoverRebuild30(benchmark::State& st) {
  install_targets(30);
  ui::surface::refresh();
  ui::popover::ensure_popover().native()->show();
  for (auto _ : st) {
    ui::surface::refresh();
    settle();
  }
}
BENCHMARK(BM_PopoverRebuild30)->Unit(benchmark::kMillisecond);

void BM_PatchSizes30(benchmark::State& st) {
  install_targets(30);
  ui::surface::refresh();
  ui::popover::ensure_popover().native()->show();
  std::vector<std::size_t> all(30);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  for (auto _ : st) {
    if (!ui::live::scan_changed(all)) st.SkipWithError("not patched");
    st.PauseTiming();
    settle();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_PatchSizes30)->Unit(benchmark::kMicrosecond);

// One size grows by a kilobyte per patch: its row's figure and bar, its group's total, the header
// and the verdict are drawn again (the patch above finds nothing changed).
void BM_PatchOneSize30(benchmark::State& st) {
  install_targets(30);
  ui::surface::refresh();
  ui::popover::ensure_popover().native()->show();
  std::size_t k = 0;
  for (auto _ : st) {
    st.PauseTiming();
    std::size_t i = 1 + k++ % 29;  // never the largest: the other bars keep their widths
    app::with_state([&](app::AppState& s) { s.targets[i].size += 1024; });
    st.ResumeTiming();
    if (!ui::live::scan_changed({i})) st.SkipWithError("not patched");
    st.PauseTiming();
    settle();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_PatchOneSize30)->Unit(benchmark::kMicrosecond);

void BM_PatchSelection30(benchmark::State& st) {
  install_targets(30);
  app::with_state([](app::AppState& s) { s.selected = {0}; });
  ui::surface::refresh();
  ui::popover::ensure_popover().native()->show();
  bool on = false;
  for (auto _ : st) {
    on = !on;
    st.PauseTiming();
    app::with_state([&](app::AppState& s) {
      if (on) {
        s.selected.insert(1);
      } else {
        s.selected.erase(1);
      }
    });
    st.ResumeTiming();
    if (!ui::live::scan_changed()) st.SkipWithError("not patched");
    st.PauseTiming();
    settle();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_PatchSelection30)->Unit(benchmark::kMicrosecond);

// The first tick and the last untick in turn: the footer changes height, the list gives way.
void BM_PatchFirstTick30(benchmark::State& st) {
  install_targets(30);
  ui::surface::refresh();
  ui::popover::ensure_popover().native()->show();
  bool on = false;
  for (auto _ : st) {
    on = !on;
    st.PauseTiming();
    app::with_state([&](app::AppState& s) {
      if (on) {
        s.selected.insert(1);
      } else {
        s.selected.clear();
      }
    });
    st.ResumeTiming();
    if (!ui::live::scan_changed()) st.SkipWithError("not patched");
    st.PauseTiming();
    settle();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_PatchFirstTick30)->Unit(benchmark::kMicrosecond);

void BM_PatchTotals30(benchmark::State& st) {
  install_targets(30);
  ui::surface::refresh();
  ui::popover::ensure_popover().native()->show();
  for (auto _ : st) {
    if (!ui::live::scan_changed()) st.SkipWithError("not patched");
    st.PauseTiming();
    settle();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_PatchTotals30)->Unit(benchmark::kMicrosecond);

void BM_PatchChrome30(benchmark::State& st) {
  install_targets(30);
  ui::surface::refresh();
  ui::popover::ensure_popover().native()->show();
  for (auto _ : st) {
    if (!ui::live::scan_changed()) st.SkipWithError("not patched");
    st.PauseTiming();
    settle();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_PatchChrome30)->Unit(benchmark::kMicrosecond);

void BM_WindowRebuild1000(benchmark::State& st) {
  install_targets(1000);
  ui::window::open();
  for (auto _ : st) {
    ui::surface::refresh();
    settle();
  }
  ui::window::hide();
}
BENCHMARK(BM_WindowRebuild1000)->Unit(benchmark::kMillisecond);

void BM_WindowRebuild10000(benchmark::State& st) {
  install_targets(10000);
  ui::window::open();
  for (auto _ : st) {
    ui::surface::refresh();
    settle();
  }
  ui::window::hide();
}
BENCHMARK(BM_WindowRebuild10000)->Unit(benchmark::kMillisecond);

// One frame of scrolling the 10,000-target window: the list moved by 40 points and the window
// painted (offscreen).
void BM_ScrollFrameWindow10000(benchmark::State& st) {
  install_targets(10000);
  ui::window::open();
  ui::surface::refresh();
  settle();
  platform::ScrollView* list = ui::scrolling::main_scroll();
  if (list == nullptr || list->host() == nullptr) {
    st.SkipWithError("no scroll view");
    return;
  }
  double step = 40;
  for (auto _ : st) {
    double d = list->distance_from_top() + step;
    if (d > list->max_distance_from_top() || d < 0) step = -step;
    list->scroll_to_distance_from_top(list->distance_from_top() + step);
    // What the event loop does next: paints what the scroll left to repaint.
    QCoreApplication::processEvents();
  }
  ui::window::hide();
}
BENCHMARK(BM_ScrollFrameWindow10000)->Unit(benchmark::kMicrosecond);

// The build alone (no surface, nothing shown), then the tree deleted: where the rebuild's time goes.
void BM_WindowBuildOnly1000(benchmark::State& st) {
  install_targets(1000);
  for (auto _ : st) {
    ui::surface::Built built = app::with_state_ret<ui::surface::Built>({}, [](app::AppState& s) {
      ui::layout::WindowScope scope(ui::layout::Size{960, 640});
      return ui::surface::build_for_state(s);
    });
    st.PauseTiming();
    delete built.view;
    ui::live::drop();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_WindowBuildOnly1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Never the real home: the page reads the volume of the first scan root.
  char home[] = "/tmp/druvo-menu-bench-XXXXXX";
  if (mkdtemp(home) == nullptr) return 1;
  setenv("HOME", home, 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("DRUVO_APPEARANCE", "light", 0);
  QApplication qt(argc, argv);
  app::install_handler(std::make_unique<app::MenuHandler>(app_view(), app_view()));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app::install_handler(nullptr);
  app::uninstall();
  fs::remove_all(home);
  return 0;
}
