// Renders the drawing primitives in both palettes to PNG files in the build's test-output folder
// (gallery_light.png, gallery_dark.png) and checks their geometry, both as frames and as the
// coverage actually painted. The sheet shows the tray page's glyph beside the kit's controls, so
// it sits with the shell, above both.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <string>

#include "app/platform/appearance.h"
#include "app/platform/host.h"
#include "app/platform/symbol.h"
#include "app/ui/kit/controls.h"
#include "app/ui/kit/theme.h"
#include "app/ui/kit/widgets.h"
#include "app/ui/tray/icon.h"
#include "tests/support/x_session.h"

namespace druvo::ui {
namespace {

using platform::Rect;

// The widget's own drawing (no children, no background) on a transparent image, one pixel per
// point, and the sum of alpha along the row at `y_from_top` pixels: the painted width.
double painted_width(platform::View* view, int y_from_top) {
  QImage image = platform::render_view(view, 1, /*children=*/false);
  double sum = 0;
  for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y_from_top)) / 255.0;
  return sum;
}

// Renders `view` with its subviews at twice the density, as a high-density screen shows it.
QImage snapshot(platform::View* view) { return platform::render_view(view, 2); }

struct Gallery {
  platform::View* root = nullptr;
  platform::View* stripe_view = nullptr;
  platform::FillBox* zero_fill = nullptr;
  platform::Button* wide_clean = nullptr;
  platform::Button* narrow_clean = nullptr;
  platform::Button* measuring = nullptr;
  platform::Slider* slider = nullptr;
  platform::Label* regular = nullptr;
  platform::Label* bold = nullptr;
  platform::Label* mono = nullptr;
};

constexpr double W = 420;
constexpr double H = 560;

Gallery build(const Theme& theme) {
  Gallery g;
  g.root = widgets::sheet_view(theme, W, H);
  platform::View* r = g.root;

  // The brand stripe across a 380-point view at the top.
  g.stripe_view = new platform::View(r, {20, H - 60, 380, 40});
  widgets::add_fill(g.stripe_view, theme.base, {0, 0, 380, 40}, 1, 0);
  widgets::label_stripe(g.stripe_view);

  // Labels in the three fonts, and a letter-spaced caption.
  g.regular = widgets::make_label(r, "Regular 13.5 — target", false, theme.text, false, false, false,
                                  {20, H - 90, 380, 18}, 13.5, 0);
  g.bold = widgets::make_label(r, "Bold 13.5 — node_modules", true, theme.text, false, false, false,
                               {20, H - 112, 380, 18}, 13.5, 0);
  g.mono = widgets::make_label(r, "Mono 12.5 — 12.3 GB  4d", false, theme.text_secondary, true, false, false,
                               {20, H - 134, 380, 16}, 12.5, 0);
  widgets::make_label(r, "TRACKED CAPTION", true, theme.text_tertiary, false, false, true, {20, H - 154, 380, 14},
                      10.5, 1.2);

  // Fills: plain, rounded with alpha, with a border, and one asked for with width 0.
  widgets::add_fill(r, theme.fill, {20, H - 200, 80, 34}, 1, 0);
  widgets::add_fill(r, theme.accent, {110, H - 200, 80, 34}, 0.5, 8);
  platform::FillBox* bordered = widgets::add_fill(r, theme.surface, {200, H - 200, 80, 34}, 1, 6);
  bordered->set_border(1, theme.border);
  g.zero_fill = widgets::add_fill(r, theme.red, {300, H - 200, 0, 34}, 1, 0);

  // Buttons: text, underlined, filled.
  controls::text_button(r, "Rescan", "handleRescan:", 0, theme.text_secondary, 20, H - 232, 80);
  controls::text_button_underlined(r, "Settings", "openSettings:", 0, theme.text_secondary, 110, H - 232, 80);
  controls::filled_button(r, "Done", "handleDoneAck:", 0, theme.fill, theme.text, 200, H - 244, 120);

  // The clean button: wide with a figure, narrower than its content, and still measuring.
  controls::CleanFigure figure{"12.3 GB", 4};
  g.wide_clean = controls::clean_button(r, figure, "handleCleanSelected:", 0, theme, 20, H - 290, 380);
  g.narrow_clean = controls::clean_button(r, figure, "handleCleanSelected:", 0, theme, 20, H - 334, 120);
  g.measuring = controls::clean_button(r, std::nullopt, "handleCleanSelected:", 0, theme, 20, H - 378, 380);

  // The days slider asked for 45 days.
  g.slider = controls::days_slider(r, 45, "settingsSetMaxAge:", 0, 20, H - 412, 380);

  // Symbols.
  double x = 20;
  for (const char* name : {"trash", "folder", "chevron.left", "chevron.right", "chevron.down", "info.circle",
                           "plus", "checkmark", "gearshape.2", "shippingbox", "hammer", "clock.arrow.circlepath",
                           "wrench.and.screwdriver", "iphone"}) {
    widgets::symbol_view(r, name, theme.text_secondary, x, H - 446, 15);
    x += 26;
  }

  // The glyph at the four tint levels, over the base colour, as a tray would show it.
  widgets::add_fill(r, theme.base, {20, H - 520, 380, 60}, 1, 8);
  std::uint64_t totals[] = {0, 5 * icon::GIB, 20 * icon::GIB, 50 * icon::GIB};
  for (int level = 0; level < 4; ++level) {
    platform::Image glyph = icon::rusty_icon(totals[level], true);
    if (glyph.is_template) {
      glyph.pixels = platform::tinted(glyph.pixels, theme.text);
    }
    // Twice the menu bar size, so the strokes can be seen.
    new platform::ImageView(r, {40 + level * 90.0, H - 510, icon::WIDTH * 2.5, icon::HEIGHT * 2.5}, glyph);
  }
  return g;
}

class GalleryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    platform::use_theme_symbols(true);
    theme_ = GetParam() ? Theme::dark_theme() : Theme::light();
    g_ = build(theme_);
    g_.root->show();
  }
  void TearDown() override { delete g_.root; }
  Theme theme_;
  Gallery g_;
};

TEST_P(GalleryTest, RendersToPng) {
  QImage image = snapshot(g_.root);
  std::string name = (testing::output_dir() / (GetParam() ? "gallery_dark.png" : "gallery_light.png")).string();
  ASSERT_TRUE(image.save(QString::fromStdString(name)));
  // The page is the surface colour where nothing is drawn (bottom-left corner).
  QColor corner = image.pixelColor(2, image.height() - 3);
  EXPECT_EQ(corner, platform::to_qcolor(theme_.surface));
}

TEST_P(GalleryTest, BrandStripeOfA380PointViewIs62And26And12Percent) {
  auto fills = platform::find_items<platform::FillBox>(g_.stripe_view, true);
  ASSERT_EQ(fills.size(), 4);  // the background and the three bands
  const double expected[] = {235.6, 98.8, 45.6};
  const double starts[] = {0, 235.6, 334.4};
  for (int i = 0; i < 3; ++i) {
    platform::FillBox* band = fills[i + 1];
    Rect f = band->frame();
    EXPECT_NEAR(f.width, expected[i], 1e-9) << "band " << i;
    EXPECT_NEAR(f.x, starts[i], 1e-9) << "band " << i;
    EXPECT_EQ(f.y, 37);
    EXPECT_EQ(f.height, 3);
    EXPECT_NEAR(painted_width(band, 1), expected[i], 0.02) << "band " << i;
    // The band sits in the top three rows of the view.
    QRect pixels = band->rect_in_host().translated(-g_.stripe_view->rect_in_host().topLeft()).toAlignedRect();
    EXPECT_EQ(pixels.top(), 0);
    EXPECT_EQ(pixels.height(), 3);
  }
}

TEST_P(GalleryTest, FillOfWidthZeroIsHalfAPointWide) {
  EXPECT_EQ(g_.zero_fill->frame().width, 0.5);
  EXPECT_NEAR(painted_width(g_.zero_fill, 10), 0.5, 0.02);
}

TEST_P(GalleryTest, LabelsUseTheThreeSystemFaces) {
  EXPECT_FALSE(QFontInfo(g_.regular->font()).bold());
  EXPECT_TRUE(QFontInfo(g_.bold->font()).bold());
  // Monospaced: narrow and wide letters take the same room; not so in the regular face.
  auto same_advance = [](const QFont& f) {
    QFontMetricsF m(f);
    return std::abs(m.horizontalAdvance("iiii") - m.horizontalAdvance("MMMM")) < 0.01;
  };
  EXPECT_TRUE(same_advance(g_.mono->font()));
  EXPECT_FALSE(same_advance(g_.regular->font()));
  EXPECT_EQ(g_.mono->font().weight(), QFont::Medium);
}

// The symbol, text and figure of a clean button, left to right, as placed in its parent.
struct CleanParts {
  double symbol_x = -1;
  double text_x = -1;
  double figure_x = -1;
};

CleanParts parts_at(platform::View* parent, Rect button) {
  CleanParts p;
  for (platform::View* w : parent->children()) {
    Rect f = platform::frame_of(w);
    // Content may run past the right edge of a narrow button, never past its left edge.
    if (f.y < button.y || f.max_y() > button.max_y() || f.x < button.x - 1e-9) continue;
    if (dynamic_cast<platform::ImageView*>(w) != nullptr) p.symbol_x = f.x;
    if (auto* l = dynamic_cast<platform::Label*>(w)) {
      if (l->text_attributes().font == platform::FontKind::Mono) {
        p.figure_x = f.x;
      } else {
        p.text_x = f.x;
      }
    }
  }
  return p;
}

TEST_P(GalleryTest, NarrowCleanButtonStartsItsContentAtItsLeftEdge) {
  Rect b = g_.narrow_clean->frame();
  CleanParts p = parts_at(g_.root, b);
  EXPECT_EQ(p.symbol_x, b.x);
  EXPECT_EQ(p.text_x, b.x + 21);
  double t = widgets::fitted_width("Clean 4 selected", false, 13.5);
  EXPECT_EQ(p.figure_x, b.x + 21 + t + 10);
  EXPECT_TRUE(g_.narrow_clean->enabled());
}

TEST_P(GalleryTest, WideCleanButtonCentresItsContent) {
  Rect b = g_.wide_clean->frame();
  CleanParts p = parts_at(g_.root, b);
  double t = widgets::fitted_width("Clean 4 selected", false, 13.5);
  double s = widgets::fitted_width("12.3 GB", true, 12.5);
  double content = t + 21 + s + 10;
  EXPECT_NEAR(p.symbol_x, b.x + (b.width - content) / 2, 1e-9);
  EXPECT_NEAR((p.symbol_x - b.x) + content + (p.symbol_x - b.x), b.width, 1e-9);
}

TEST_P(GalleryTest, MeasuringCleanButtonIsDisabledWithoutPlateOrSymbol) {
  Rect b = g_.measuring->frame();
  CleanParts p = parts_at(g_.root, b);
  EXPECT_FALSE(g_.measuring->enabled());
  EXPECT_EQ(p.symbol_x, -1);
  EXPECT_EQ(p.figure_x, -1);
  double t = widgets::fitted_width("Measuring…", false, 13.5);
  EXPECT_NEAR(p.text_x, b.x + (b.width - t) / 2, 1e-9);
}

TEST_P(GalleryTest, DaysSliderFor45DaysShowsItsKnobAt30) {
  EXPECT_EQ(g_.slider->value_points(), 30);
  EXPECT_EQ(g_.slider->maximum_value(), 30);
  EXPECT_EQ(g_.slider->minimum_value(), 0);
  // The knob is at the right end of the track.
  EXPECT_GT(g_.slider->knob_centre_x(), 380 * 0.9);
  EXPECT_EQ(platform::frame_of(g_.slider).height, 22);
}

INSTANTIATE_TEST_SUITE_P(Palettes, GalleryTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace druvo::ui
