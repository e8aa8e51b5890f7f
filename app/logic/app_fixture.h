// A test fixture for the application logic: a fresh state over a temporary scan root, the
// handler wired to recording views, a main queue the test drains itself, and every process-wide
// flag clear.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/logic/auto_clean.h"
#include "app/logic/dispatcher.h"
#include "app/logic/flags.h"
#include "app/logic/state.h"
#include "app/logic/testing.h"
#include "core/config.h"
#include "tests/support/temp_dir.h"

namespace druvo::app::testing {

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto* flag : {&SCANNING, &DISCOVERING, &SIZE_HOP, &RECLAIM_STARTED, &RECLAIM_LANDED, &CLEANING,
                       &STOP_AFTER, &PROGRESS_HOP, &RUNNING})
      flag->store(false);
    auto_clean::discard_pending_snapshot();
    auto_clean::clear_receipt();
    install_handler(std::make_unique<MenuHandler>(rec, rec));
    Config config;
    config.scan_dirs = {root.path()};
    // Only groups found by walking the scan roots: the Rust group also looks at /tmp, where
    // other programs' folders would make what a scan finds depend on the machine.
    config.scan_groups = {"node_modules", "build_output"};
    config.max_age_days = 7;
    install(AppState(config));
  }

  void TearDown() override {
    stop_all_timers();
    install_handler(nullptr);
    uninstall();
  }

  // Sends a command as a control with `tag` would.
  void send(Command c, int tag = 0) { handler()->send(c, platform::Sender{tag, std::nullopt}); }

  template <typename F>
  auto state(F&& f) {
    using R = decltype(f(std::declval<AppState&>()));
    return with_state_ret<R>(R{}, std::forward<F>(f));
  }

  void set_targets(std::vector<TargetDir> targets) {
    with_state([&](AppState& s) {
      s.targets = std::move(targets);
      s.settled.clear();
      for (std::size_t i = 0; i < s.targets.size(); ++i) s.settled.insert(i);
    });
  }

  // A real folder of `bytes` under the root, as a target of `kind`.
  TargetDir make_target(const std::string& rel, std::uint64_t bytes, TargetKind kind = TargetKind::Target) {
    druvo::testing::write_bytes(root / rel / "blob", bytes);
    TargetDir t;
    t.path = root / rel;
    t.size = bytes;
    t.kind = kind;
    t.id = dir_id(t.path);
    return t;
  }

  druvo::testing::TempDir root{"root"};
  TestMainQueue queue;
  Recorder rec;
};

}  // namespace druvo::app::testing
