// Draws the application icon files at build time from the same code that draws the tray glyph:
//   druvo_render_icon DIR SIZE...
// writes DIR/druvo.svg and, for every SIZE, DIR/SIZExSIZE/druvo.png.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/ui/tray/icon.h"

namespace {

bool write_svg(const QString& path) {
  using druvo::ui::icon::APP_ICON_SIZE;
  QSvgGenerator svg;
  svg.setFileName(path);
  svg.setSize(QSize(int(APP_ICON_SIZE), int(APP_ICON_SIZE)));
  svg.setViewBox(QRectF(0, 0, APP_ICON_SIZE, APP_ICON_SIZE));
  svg.setTitle("Druvo");
  svg.setDescription("Druvo application icon");
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  druvo::ui::icon::draw_app_icon(painter, APP_ICON_SIZE);
  // Ending the painter completes the SVG document, so its result is part of the success.
  return painter.end();
}

bool write_png(const QString& path, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, which would show wherever the icon does not paint.
  image.fill(Qt::transparent);
  {
    // The inner block destroys the painter before the image is saved, so all drawing has ended by
    // then.
    QPainter painter(&image);
    druvo::ui::icon::draw_app_icon(painter, size);
  }
  return image.save(path, "PNG");
}

}  // namespace

// Exits with 2 on wrong usage and 1 at the first icon that fails; files written before that stay.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR SIZE...\n", argv[0]);
    return 2;
  }
  QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.mkpath(".") || !write_svg(dir.filePath("druvo.svg"))) {
    std::fprintf(stderr, "%s: cannot write %s/druvo.svg\n", argv[0], argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    // Text that is no number becomes 0 and is rejected below.
    int size = std::atoi(argv[i]);
    // Both places take the same number: 48 gives "48x48".
    QString sub = QString("%1x%1").arg(size);
    if (size <= 0 || !dir.mkpath(sub) || !write_png(dir.filePath(sub + "/druvo.png"), size)) {
      std::fprintf(stderr, "%s: cannot write the %s icon\n", argv[0], argv[i]);
      return 1;
    }
  }
  return 0;
}
