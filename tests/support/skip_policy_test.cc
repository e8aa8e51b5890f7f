// The skip policy seen from outside: this program runs itself with only a probe test selected, once
// as CI would and once as a developer would, and reads the verdict gtest gives.
#include "tests/support/skip_policy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace druvo::testing {
namespace {

// The probes run only when a case below asks for them by name.
TEST(SkipPolicyProbe, DISABLED_SkipsForAMissingTool) { GTEST_SKIP() << "frobnicate is not installed"; }
TEST(SkipPolicyProbe, DISABLED_SkipsForAReasonCiAllows) { GTEST_SKIP() << "no rustup on this machine"; }

ProcessOutput run_probe(const std::string& probe, const std::string& ci) {
  std::string self = fs::read_symlink("/proc/self/exe").string();
  return run_process({self, "--gtest_also_run_disabled_tests", "--gtest_filter=SkipPolicyProbe.DISABLED_" + probe},
                     {"CI=" + ci});
}

struct Case {
  const char* probe;
  const char* ci;
  bool fails;
};

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string ci = *info.param.ci ? info.param.ci : "unset";
  return std::string(info.param.probe) + "_CI_" + (ci == "1" ? "one" : ci);
}

class SkipPolicyTest : public ::testing::TestWithParam<Case> {};

TEST_P(SkipPolicyTest, ASkipFailsInCiUnlessItsReasonIsAllowed) {
  const Case c = GetParam();
  ProcessOutput r = run_probe(c.probe, c.ci);
  if (c.fails) {
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("skipped under CI=true"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[  SKIPPED ]"), std::string::npos) << "ctest would count it as skipped:\n" << r.out;
  } else {
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("[  SKIPPED ]"), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Verdicts, SkipPolicyTest,
                         ::testing::Values(Case{"SkipsForAMissingTool", "true", true},
                                           Case{"SkipsForAMissingTool", "1", true},
                                           Case{"SkipsForAMissingTool", "", false},
                                           Case{"SkipsForAMissingTool", "false", false},
                                           Case{"SkipsForAReasonCiAllows", "true", false}),
                         case_name);

}  // namespace
}  // namespace druvo::testing
