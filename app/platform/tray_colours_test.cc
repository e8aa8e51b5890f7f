#include "app/platform/tray_colours.h"

#include <gtest/gtest.h>

#include <string>

namespace druvo::platform {
namespace {

TEST(TrayColoursTest, ContrastRatioSpansOneToTwentyOne) {
  EXPECT_NEAR(contrast_ratio({0, 0, 0}, {1, 1, 1}), 21, 1e-9);
  EXPECT_NEAR(contrast_ratio({1, 1, 1}, {0, 0, 0}), 21, 1e-9);
  EXPECT_NEAR(contrast_ratio(Rgb::bytes(120, 40, 200), Rgb::bytes(120, 40, 200)), 1, 1e-9);
  // Mid grey #777 on white is the textbook 4.48.
  EXPECT_NEAR(contrast_ratio(Rgb::bytes(0x77, 0x77, 0x77), {1, 1, 1}), 4.48, 0.01);
}

TEST(TrayColoursTest, PanelToneComesFromTheForcedAppearanceThenThePreference) {
  struct Case {
    std::optional<bool> forced;
    SchemePreference preference;
    bool dark;
  };
  const Case cases[] = {
      {true, SchemePreference::Light, true},     {false, SchemePreference::Dark, false},
      {false, SchemePreference::None, false},    {std::nullopt, SchemePreference::Light, false},
      {std::nullopt, SchemePreference::Dark, true}, {std::nullopt, SchemePreference::None, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(panel_is_dark(c.forced, c.preference), c.dark)
        << (c.forced ? (*c.forced ? "forced dark" : "forced light") : "not forced") << " preference "
        << int(c.preference);
  }
}

TEST(TrayColoursTest, MarksAndTintsReachTheContrastOnEitherPanel) {
  // The three tint levels of the glyph, and the untinted marks.
  const Rgb tints[] = {{0.95, 0.70, 0.40}, {0.90, 0.50, 0.25}, {0.80, 0.35, 0.15}};
  for (bool dark : {false, true}) {
    Rgb panel = panel_background(dark);
    EXPECT_GE(contrast_ratio(item_colours(dark).marks, panel), 7) << "dark " << dark;
    // The halo stands out where the marks would not: on the other tone.
    EXPECT_GE(contrast_ratio(item_colours(dark).halo, panel_background(!dark)), 7) << "dark " << dark;
    for (const Rgb& t : tints) {
      Rgb legible = legible_tint(t, dark);
      EXPECT_GE(contrast_ratio(legible, panel), ITEM_CONTRAST) << "dark " << dark << " tint " << t.r;
    }
  }
  // The lightest tint is hard to see on a light panel and is darkened; on a dark panel it
  // already stands out and keeps its colour.
  Rgb light_tint = tints[0];
  EXPECT_LT(contrast_ratio(light_tint, panel_background(false)), ITEM_CONTRAST);
  Rgb darkened = legible_tint(light_tint, false);
  EXPECT_LT(darkened.r, light_tint.r);
  EXPECT_EQ(legible_tint(light_tint, true), light_tint);
}

TEST(TrayColoursTest, ContrastAdjustmentIsTheSmallestStep) {
  Rgb white{1, 1, 1};
  Rgb grey = Rgb::bytes(200, 200, 200);
  Rgb c = with_contrast(grey, white, 3.0);
  EXPECT_GE(contrast_ratio(c, white), 3.0);
  // Moved toward black by whole twentieths: one step fewer would fall short.
  double t = 1 - c.r / grey.r;
  double fewer = grey.r * (1 - (t - 0.05));
  EXPECT_LT(contrast_ratio({fewer, fewer, fewer}, white), 3.0);
  // A ratio no colour reaches ends at black or white.
  EXPECT_EQ(with_contrast(grey, white, 30), (Rgb{0, 0, 0, 1}));
}

}  // namespace
}  // namespace druvo::platform
