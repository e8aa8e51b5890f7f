// Test entry point shared by every test program: the real home directory must never be touched,
// so HOME points at a throw-away folder before any test runs.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  druvo::testing::TempDir home("home");
  druvo::testing::set_env("HOME", home.path().string());
  druvo::testing::unset_env("CARGO_HOME");
  druvo::testing::unset_env("RUSTUP_HOME");
  return RUN_ALL_TESTS();
}
