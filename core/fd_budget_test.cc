#include "core/fd_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

TEST(RemovalBudget, SharesHalfOfTheFreeDescriptorsAndStaysWithinTheLimit) {
  struct Case {
    std::size_t workers, limit, open_now;
    RemovalBudget want;
  } cases[] = {
      {4, 1024, 10, {4, MAX_OPEN_DIRS_PER_WORKER}},  // plenty: the usual bound
      {4, 256, 10, {4, 27}},                         // (256 - 10) / 2 = 123 shared by four
      {4, 32, 6, {3, 1}},                            // 13 spare: three workers holding one folder each
      {4, 64, 6, {4, 4}},                            // 29 spare: seven each, three of them overhead
      {1, 32, 6, {1, 10}},
      {4, 8, 6, {1, 1}},                             // hardly anything left: one worker, one folder
      {4, 6, 10, {1, 1}},                            // over the limit already: still one worker
      {0, 1024, 10, {1, MAX_OPEN_DIRS_PER_WORKER}},  // an empty batch still has its one worker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.workers << " workers, limit " << c.limit << ", open " << c.open_now);
    RemovalBudget got = removal_budget(c.workers, c.limit, c.open_now);
    EXPECT_EQ(got.workers, c.want.workers);
    EXPECT_EQ(got.dirs_per_worker, c.want.dirs_per_worker);
    // What the deleters can hold at most (their folders plus three more each) fits the limit
    // whenever the limit leaves room for one worker at all.
    if (c.limit >= c.open_now + 8)
      EXPECT_LE(c.open_now + got.workers * (got.dirs_per_worker + 3), c.limit);
  }
}

// The soft limit is only a default of the shell; the hard one is what the process may use.
TEST(RemovalBudget, RaisesTheSoftLimitToTheHardLimit) {
  int status = testing::run_unprivileged([] {
    struct rlimit lim {32, 64};
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return 10;
    RemovalBudget budget = removal_budget(4);
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 11;
    if (lim.rlim_cur != 64 || lim.rlim_max != 64) return 12;
    // With 64 to share, every worker runs.
    return budget.workers == 4 ? 0 : 13;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace druvo
