#include "app/ui/kit/theme.h"

#include <gtest/gtest.h>

#include "app/platform/appearance.h"
#include "app/platform/tray_colours.h"
#include "tests/support/temp_dir.h"

namespace druvo::ui {
namespace {

TEST(ThemeTest, ForAppFollowsTheVariableThenTheApplication) {
  {
    testing::ScopedEnv env("DRUVO_APPEARANCE", "DARK");
    EXPECT_TRUE(Theme::for_app().dark);
  }
  {
    testing::ScopedEnv env("DRUVO_APPEARANCE", "light");
    platform::force_appearance(true);
    EXPECT_FALSE(Theme::for_app().dark);
  }
  {
    // Any other text falls back to the application's appearance, which start-up forced.
    testing::ScopedEnv env("DRUVO_APPEARANCE", "darkness");
    platform::force_appearance(false);
    EXPECT_FALSE(Theme::for_app().dark);
    platform::force_appearance(true);
    EXPECT_TRUE(Theme::for_app().dark);
  }
  platform::force_appearance(false);
}

TEST(ThemeTest, PalettesHoldTheTableColours) {
  Theme light = Theme::light();
  Theme dark = Theme::dark_theme();
  EXPECT_FALSE(light.dark);
  EXPECT_TRUE(dark.dark);
  EXPECT_EQ(light.colours().front(), Rgb::bytes(21, 24, 29));
  EXPECT_EQ(dark.colours().front(), Rgb::bytes(236, 238, 241));
  EXPECT_EQ(light.colours()[10], Rgb::bytes(196, 86, 28));  // accent
  EXPECT_EQ(dark.colours()[10], Rgb::bytes(226, 112, 47));
  EXPECT_EQ(light.colours().back(), Rgb::bytes(194, 52, 42));
  EXPECT_EQ(dark.colours().back(), Rgb::bytes(234, 90, 78));
  // Yellow and navy are the same in both: the clean button looks alike.
  EXPECT_EQ(light.yellow, dark.yellow);
  EXPECT_EQ(light.navy, dark.navy);
  int differing = 0;
  for (std::size_t i = 0; i < 18; ++i) differing += light.colours()[i] != dark.colours()[i];
  EXPECT_EQ(differing, 16);
}


// Every colour text is written in stands out from the page and from the filled rows and buttons
// it may sit on by 4.5:1 at least, in both palettes.
TEST(ThemeTest, TextColoursReadOnEveryBackground) {
  for (const Theme& t : {Theme::light(), Theme::dark_theme()}) {
    for (Rgb text : {t.text, t.text_secondary, t.text_tertiary}) {
      for (Rgb back : {t.surface, t.fill, t.base}) {
        EXPECT_GE(platform::contrast_ratio(text, back), 4.5)
            << (t.dark ? "dark" : "light");
      }
    }
  }
}

}  // namespace
}  // namespace druvo::ui
