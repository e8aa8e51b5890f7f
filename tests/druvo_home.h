// A temporary home folder and the built `druvo` run in it, as a user would run it there. Cargo
// and rustup are pointed inside the home too, so the machine's own toolchains never show up.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace druvo::testing {

class DruvoHome : public ::testing::Test {
 protected:
  explicit DruvoHome(const char* name = "e2e-home") : home(name) {}

  ProcessOutput druvo(std::vector<std::string> args) {
    args.insert(args.begin(), DRUVO_BIN);
    std::string h = home.path().string();
    return run_process(args,
                       {"HOME=" + h, "CARGO_HOME=" + h + "/.cargo", "RUSTUP_HOME=" + h + "/.rustup",
                        "DRUVO_TMP_DIR=" + h + "/tmp"},
                       home.path());
  }

  TempDir home;
};

}  // namespace druvo::testing
