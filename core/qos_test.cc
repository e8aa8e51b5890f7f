/*
 * Checks the worker count rule on fixed numbers and on the real machine, then reads scheduling
 * values back from the kernel. Each priority is applied in a short-lived thread, so the test's own
 * thread keeps its settings.
 */
#include "core/qos.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace druvo {
namespace {

TEST(Workers, HalfTheProcessorsBetweenTwoAndSix) {
  // Halves round down before the limits apply: 5 gives 2, 6 gives 3, and 64 gives 32, cut to 6.
  std::vector<std::pair<long, std::size_t>> cases = {{1, 2}, {5, 2}, {6, 3}, {8, 4}, {12, 6}, {64, 6}, {0, 2}, {-1, 2}};
  for (auto [processors, expected] : cases) EXPECT_EQ(workers_for(processors), expected) << processors;
  EXPECT_GE(workers(), 2u);
  EXPECT_LE(workers(), 6u);
}

// Each level changes only the calling thread, so a worker's priority never leaks into the
// thread that started it.
TEST(Priority, AppliesToTheCallingThreadOnly) {
  // The 0 means the calling thread, so this must run inside the thread being checked.
  auto io_priority = [] { return static_cast<int>(::syscall(SYS_ioprio_get, 1, 0)); };
  int before = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  int utility_nice = 0, utility_io = 0, background_policy = 0, background_io = 0;
  // Joining before the checks makes the values written by the thread visible here.
  std::thread([&] {
    apply_priority(Priority::Utility);
    utility_nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    utility_io = io_priority();
  }).join();
  std::thread([&] {
    apply_priority(Priority::Background);
    background_policy = ::sched_getscheduler(0);
    background_io = io_priority();
  }).join();
  EXPECT_EQ(utility_nice, 10);
  EXPECT_EQ(utility_io, (2 << 13) | 7);  // best effort, lowest level
  EXPECT_EQ(background_policy, SCHED_IDLE);
  EXPECT_EQ(background_io >> 13, 3);  // idle class
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))), before);
  EXPECT_NE(::sched_getscheduler(0), SCHED_IDLE);
}

}  // namespace
}  // namespace druvo
