// Test entry point shared by every test program: the real home directory must never be touched,
// so HOME points at a throw-away folder before any test runs, and the desktop of the machine must
// not be reached either (a file manager, a tray, the appearance portal), so there is no session bus
// and no runtime folder: a test that needs one starts its own. Under CI a skipped test fails (see
// skip_policy.h); where asked, a test that starts a thread fails (see thread_check.h).
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/skip_policy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_check.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  druvo::testing::install_skip_policy();
#ifdef DRUVO_EXPECT_NO_THREADS
  if (!druvo::testing::install_thread_check()) {
    std::fprintf(stderr, "this program checks that its tests start no thread, but its build does not count threads\n");
    return 1;
  }
#endif
  druvo::testing::TempDir home("home");
  druvo::testing::set_env("HOME", home.path().string());
  druvo::testing::unset_env("CARGO_HOME");
  druvo::testing::unset_env("RUSTUP_HOME");
  // The removal lock then lives in each test program's own home: tests that clean at once never
  // see each other as "another clean".
  druvo::testing::unset_env("XDG_RUNTIME_DIR");
  druvo::testing::set_env("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  return RUN_ALL_TESTS();
}
