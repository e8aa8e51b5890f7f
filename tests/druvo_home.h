// A temporary home folder and the built `druvo` run in it, as a user would run it there. Cargo
// and rustup are pointed inside the home too, so the machine's own toolchains never show up.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tool_caches.h"
#include "tests/support/temp_dir.h"

namespace druvo::testing {

class DruvoHome : public ::testing::Test {
 protected:
  explicit DruvoHome(const char* name = "e2e-home") : home(name) {}

  ProcessOutput druvo(std::vector<std::string> args) {
    args.insert(args.begin(), DRUVO_BIN);
    std::string h = home.path().string();
    std::vector<std::string> env = {"HOME=" + h, "CARGO_HOME=" + h + "/.cargo", "RUSTUP_HOME=" + h + "/.rustup",
                                    "DRUVO_TMP_DIR=" + h + "/tmp"};
    // Empty, so that the caches these name on the machine running the tests stay out of sight.
    for (std::string_view v : tool_caches::VARIABLES) env.push_back(std::string(v) + "=");
    return run_process(args, env, home.path());
  }

  TempDir home;
};

}  // namespace druvo::testing
