/*
 * Checks that a missing or empty version gives the fallback and a set one passes through
 * unchanged.
 */
#include "app/ui/text/version_text.h"

#include <gtest/gtest.h>

namespace druvo::ui::version_text {
namespace {

TEST(VersionTextTest, TheBuildsVersionElseTheFallback) {
  EXPECT_EQ(bundle_version_from(std::nullopt), "0.8.0");
  EXPECT_EQ(bundle_version_from(""), "0.8.0");
  EXPECT_EQ(bundle_version_from("1.2.3"), "1.2.3");
  // Compiles only when the build defines DRUVO_VERSION.
  EXPECT_EQ(bundle_version(), DRUVO_VERSION);
}

}  // namespace
}  // namespace druvo::ui::version_text
