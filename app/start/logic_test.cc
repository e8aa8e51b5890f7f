// The first scan and the periodic timers that start-up begins with.
#include "app/start/logic.h"

#include <gtest/gtest.h>

#include "app/logic/app_fixture.h"
#include "app/logic/flags.h"
#include "app/logic/services.h"

namespace druvo::app {
namespace {

using testing::AppFixture;

// Calls start_scans() on the fixture's state, first without an auto-clean interval and then with
// one, and reads the resulting timers and the SCANNING flag.
class StartScansTest : public AppFixture {};

TEST_F(StartScansTest, ScansAndSchedulesTheTimers) {
  start_scans();
  EXPECT_TRUE(SCANNING.load());
  platform::Timer* rescan = timer(TimerSlot::Scan);
  ASSERT_NE(rescan, nullptr);
  EXPECT_DOUBLE_EQ(rescan->interval(), 600.0);
  EXPECT_TRUE(rescan->repeats());
  EXPECT_EQ(rescan->command(), "autoScanTick:");
  EXPECT_EQ(timer(TimerSlot::AutoClean), nullptr);  // no interval chosen
  // The first scan must end here, or SCANNING would still be true from it and the check after
  // fire() would prove nothing.
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
  rescan->fire();  // ten minutes later
  EXPECT_TRUE(SCANNING.load());
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));

  // start_scans() reads the hours when called, so they are set first; 12 hours become 43200
  // seconds.
  with_state([](AppState& s) { s.config.auto_clean_hours = 12; });
  start_scans();
  ASSERT_NE(timer(TimerSlot::AutoClean), nullptr);
  EXPECT_DOUBLE_EQ(timer(TimerSlot::AutoClean)->interval(), 12 * 3600.0);
  ASSERT_TRUE(queue.run_until([] { return !SCANNING.load(); }));
}

}  // namespace
}  // namespace druvo::app
