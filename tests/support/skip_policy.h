// What a skipped test means depends on where it runs. On a developer's machine a test that lacks a
// tool or a right says so and skips. In CI (CI=true) every test must run: a skip there is a tool
// the set-up forgot or a set-up that failed, and a run that passes over it tests nothing. So under
// CI a skip fails its test, unless its reason is on the short list in skip_policy.cc.
#pragma once

#include <string_view>

namespace druvo::testing {

// Whether the tests run in CI: the environment variable CI is set and is not "false" or "0".
bool in_ci();

// Whether a skip with this reason may stand in CI.
bool skip_allowed_in_ci(std::string_view reason);

// Adds the listener that turns skips into failures under CI. Called once by the test entry point.
void install_skip_policy();

}  // namespace druvo::testing
