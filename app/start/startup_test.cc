// What start-up makes of DRUVO_APPEARANCE, beside the theme's own reading of the variable.
#include "app/start/startup.h"

#include <gtest/gtest.h>

#include "app/ui/kit/theme.h"
#include "tests/support/temp_dir.h"

namespace druvo::startup {
namespace {

using ui::theme::EnvAppearance;

TEST(StartupTest, AppearanceTextIsClassifiedExactly) {
  struct Case {
    std::optional<std::string> value;
    EnvAppearance want;
    // Nothing here means start-up sets no appearance at all, while false forces light; so Light
    // and Other differ for the theme but end alike at start-up.
    std::optional<bool> forced_at_startup;
  };
  // Letter case is ignored, but the text is neither trimmed nor matched by prefix: " dark" and
  // "darkness" both come out as Other.
  const Case cases[] = {
      {std::nullopt, EnvAppearance::Unset, std::nullopt},
      {"dark", EnvAppearance::Dark, true},
      {"DARK", EnvAppearance::Dark, true},
      {"Dark", EnvAppearance::Dark, true},
      {"light", EnvAppearance::Light, false},
      {"LiGhT", EnvAppearance::Light, false},
      {"", EnvAppearance::Other, false},
      {"darkness", EnvAppearance::Other, false},
      {" dark", EnvAppearance::Other, false},
      {"blue", EnvAppearance::Other, false},
      {std::string("d\xff" "rk"), EnvAppearance::Unset, std::nullopt},  // not valid text: as if unset
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so both checks see the same value. The later rows would fail
    // if env_appearance kept its first answer.
    druvo::testing::ScopedEnv env("DRUVO_APPEARANCE", c.value);
    EXPECT_EQ(ui::theme::env_appearance(), c.want) << c.value.value_or("(unset)");
    EXPECT_EQ(forced_dark(), c.forced_at_startup) << c.value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace druvo::startup
