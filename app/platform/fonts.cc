#include "app/platform/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <algorithm>
#include <vector>
#include <QGuiApplication>
#include <QScreen>

namespace druvo::platform {
namespace {

// Qt measures fonts in typographic points of its logical DPI; the views measure in
// device-independent pixels. 96 DPI is the X11 and offscreen default.
double points_per_view_point() {
  double dpi = 96;
  if (QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
  if (dpi <= 0) dpi = 96;
  return 72.0 / dpi;
}

}  // namespace

QFont system_font(FontKind kind, double size) {
  QFont font = QFontDatabase::systemFont(kind == FontKind::Mono ? QFontDatabase::FixedFont
                                                                : QFontDatabase::GeneralFont);
  if (kind == FontKind::Mono) font.setStyleHint(QFont::Monospace);
  font.setPointSizeF(size * points_per_view_point());
  switch (kind) {
    case FontKind::Regular: font.setWeight(QFont::Normal); break;
    case FontKind::Bold: font.setWeight(QFont::Bold); break;
    case FontKind::Mono: font.setWeight(QFont::Medium); break;
  }
  return font;
}

QFont AttributedText::qfont() const {
  // A page shows thousands of labels in a handful of fonts: copies of one QFont share its data,
  // fonts made anew do not (each holds its own resolved description).
  struct Made {
    FontKind font;
    double size, kern, scale;
    bool underline;
    QFont qfont;
  };
  thread_local std::vector<Made> MADE;
  double scale = points_per_view_point();
  for (const Made& m : MADE)
    if (m.font == font && m.size == size && m.kern == kern && m.underline == underline && m.scale == scale)
      return m.qfont;
  QFont f = system_font(font, size);
  if (kern != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, kern);
  f.setUnderline(underline);
  if (MADE.size() < 64) MADE.push_back({font, size, kern, scale, underline, f});
  return f;
}

double text_advance(std::string_view text, const QFont& font) {
  QFontMetricsF metrics(font);
  return metrics.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

double wrapped_text_height(const AttributedText& text, double width) {
  QFontMetricsF metrics(text.qfont());
  QRectF box = metrics.boundingRect(QRectF(0, 0, std::max(width - 2 * LABEL_PADDING, 1.0), 1e6),
                                    Qt::TextWordWrap, QString::fromStdString(text.text));
  return box.height();
}

}  // namespace druvo::platform
