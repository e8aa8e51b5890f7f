#include "app/ui/tray/icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace druvo::ui::icon {
namespace {

QImage app_icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  draw_app_icon(painter, size);
  painter.end();
  return image;
}

TEST(AppIconTest, IsAWhiteGlyphOnARoundedTileOfTheMiddleTint) {
  for (int size : {16, 48, 256}) {
    QImage image = app_icon(size);
    // Rounded corners and the inset leave the very corners clear.
    for (QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
      EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << size;
    // The tile: the level-2 tint near the left edge, halfway down, where the glyph never reaches.
    QColor tile = image.pixelColor(size / 10 + 1, size / 2);
    platform::Rgb want = *level_colour(2);
    EXPECT_NEAR(tile.redF(), want.r, 0.02) << size;
    EXPECT_NEAR(tile.greenF(), want.g, 0.02) << size;
    EXPECT_NEAR(tile.blueF(), want.b, 0.02) << size;
    // The glyph: white strokes on the tile, at the smallest size thinner than a pixel, so
    // counted where the tile is lightened well towards white.
    int white = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        QColor c = image.pixelColor(x, y);
        white += c.alpha() == 255 && c.blueF() > 0.6 && c.greenF() > 0.75;
      }
    EXPECT_GT(white, size * size / 40) << size;
  }
}

TEST(AppIconTest, SmallSizesKeepSolidStrokes) {
  // At 16 pixels strokes of the designed width would be thinner than a pixel and blur into
  // the tile; heavier strokes leave pixels of pure white.
  QImage image = app_icon(16);
  int solid = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      QColor c = image.pixelColor(x, y);
      solid += c.alpha() == 255 && c.red() > 250 && c.green() > 250 && c.blue() > 250;
    }
  EXPECT_GE(solid, 8);
}

TEST(AppIconTest, DrawsAtThePaintersOrigin) {
  // Drawn into the right half of a wider image, the left half stays empty.
  QImage image(96, 48, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.translate(48, 0);
  draw_app_icon(painter, 48);
  painter.end();
  for (int x = 0; x < 48; ++x) EXPECT_EQ(qAlpha(image.pixel(x, 24)), 0) << x;
  EXPECT_EQ(qAlpha(image.pixel(72, 24)), 255);
}

}  // namespace
}  // namespace druvo::ui::icon
