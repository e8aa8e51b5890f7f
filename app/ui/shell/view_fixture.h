// A test fixture for the pages on the real surfaces: the state over a temporary scan root, the
// handler wired to the real views (AppView), a main queue the test drains itself, and helpers
// to make targets of a given size and age and to picture what the popover shows.
#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/auto_clean.h"
#include "app/logic/dispatcher.h"
#include "app/logic/flags.h"
#include "app/logic/state.h"
#include "app/logic/testing.h"
#include "app/ui/kit/group_scroll.h"
#include "app/ui/kit/scrolling.h"
#include "app/ui/scan/live.h"
#include "app/ui/shell/app_view.h"
#include "app/ui/shell/surface.h"
#include "core/config.h"
#include "tests/support/temp_dir.h"

namespace druvo::ui::testing {

class ViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto* flag : {&app::SCANNING, &app::DISCOVERING, &app::SIZE_HOP, &app::RECLAIM_STARTED,
                       &app::RECLAIM_LANDED, &app::CLEANING, &app::STOP_AFTER, &app::PROGRESS_HOP, &app::RUNNING})
      flag->store(false);
    app::auto_clean::discard_pending_snapshot();
    app::auto_clean::clear_receipt();
    scrolling::reset_scroll_top();
    group_scroll::clear_offsets();
    app::install_handler(std::make_unique<app::MenuHandler>(view, view));
    Config config;
    config.scan_dirs = {root.path()};
    config.scan_groups = {"node_modules", "build_output"};
    config.max_age_days = 7;
    app::install(app::AppState(config));
  }

  void TearDown() override {
    popover::close();
    if (window::visible()) window::hide();
    app::stop_all_timers();
    live::drop();
    app::install_handler(nullptr);
    app::uninstall();
    // Trees replaced during the test are deleted at the next turn of the event loop: let it come.
    QCoreApplication::processEvents();
  }

  // A target of `bytes` modified `days_ago` days (and `extra_secs` seconds) before now.
  static TargetDir target(const std::string& path, std::uint64_t bytes, double days_ago,
                          TargetKind kind = TargetKind::Target) {
    TargetDir t;
    t.path = path;
    t.size = bytes;
    t.kind = kind;
    t.modified = Timestamp{Timestamp::now().secs - std::int64_t(days_ago * 86400), 0};
    return t;
  }

  void set_targets(std::vector<TargetDir> targets, bool settled = true) {
    app::with_state([&](app::AppState& s) {
      s.targets = std::move(targets);
      s.settled.clear();
      s.selected.clear();
      if (settled)
        for (std::size_t i = 0; i < s.targets.size(); ++i) s.settled.insert(i);
    });
  }

  void send(app::Command c, int tag = 0) { app::handler()->send(c, platform::Sender{tag, std::nullopt}); }

  template <typename F>
  auto state(F&& f) {
    using R = decltype(f(std::declval<app::AppState&>()));
    return app::with_state_ret<R>(R{}, std::forward<F>(f));
  }

  // The popover's panel shown on screen (offscreen platform), without a tray item to hang from.
  void show_popover() {
    surface::refresh();
    popover::ensure_popover().native()->show();
  }

  // The current content rendered at twice the density.
  static QImage picture() {
    QWidget* w = popover::ensure_popover().native();
    if (window::visible()) w = window::native()->native();
    QImage image(w->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    w->render(&image);
    return image;
  }

  druvo::testing::TempDir root{"root"};
  app::testing::TestMainQueue queue;
  AppView view;
};

}  // namespace druvo::ui::testing
