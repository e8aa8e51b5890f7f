#include "tests/support/skip_policy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace druvo::testing {
namespace {

// Reasons a test may skip in CI. Each entry is part of a skip message, with why CI cannot do
// better. Keep it short: anything a package or a set-up step can provide does not belong here.
constexpr std::string_view ALLOWED_IN_CI[] = {
    // Debian 12 has no rustup package; the fake rustup of the other toolchain tests covers the
    // same paths, and a developer's machine with rustup runs the real one.
    "no rustup on this machine",
};

class SkipPolicy : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const ::testing::TestResult* result = info.result();
    if (!result->Skipped()) return;
    std::string reason;
    for (int i = 0; i < result->total_part_count(); ++i) {
      const ::testing::TestPartResult& part = result->GetTestPartResult(i);
      if (part.skipped()) reason = part.message();
    }
    if (skip_allowed_in_ci(reason)) return;
    // A failure added here belongs to the test that just ended, which then reports as failed.
    ADD_FAILURE() << "skipped under CI=true, where every test must run: " << reason;
  }
};

}  // namespace

bool in_ci() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr) return false;
  std::string_view v = ci;
  return !v.empty() && v != "false" && v != "0";
}

bool skip_allowed_in_ci(std::string_view reason) {
  for (std::string_view allowed : ALLOWED_IN_CI) {
    if (reason.find(allowed) != std::string_view::npos) return true;
  }
  return false;
}

void install_skip_policy() {
  if (in_ci()) ::testing::UnitTest::GetInstance()->listeners().Append(new SkipPolicy);
}

}  // namespace druvo::testing
