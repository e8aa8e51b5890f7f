/*
 * Turns a symbol name and a colour into a square image, and shows such images in a view.
 * symbol_image looks the name up in a fixed table, asks the desktop's icon theme first through
 * from_theme, and falls back to a vector drawing from this code when the theme gives nothing. The
 * drawings share a few stroke helpers and one 16-unit grid, scaled to the wanted size just before
 * drawing. A process-wide switch turns the theme step off, which leaves the mapped names with
 * their own drawings and other names with no image.
 */
#include "app/platform/symbol.h"

#include <QIcon>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace druvo::platform {
namespace {

// Returns a reference so that use_theme_symbols can write the same static that from_theme reads.
// It starts as true and has no locking.
bool& theme_symbols() {
  static bool USE_THEME = true;
  return USE_THEME;
}

// Our own drawings, on a 16 × 16 grid with y up, stroked in the symbol's colour.
using Drawing = void (*)(Canvas&, Rgb);

// Strokes one open polyline. A closed outline repeats its first point at the end, where the round
// caps cover the corner.
void line(Canvas& c, Rgb col, std::initializer_list<Point> points, double width = 1.5) {
  Path p;
  bool first = true;
  for (Point pt : points) {
    if (first) {
      p.move_to(pt);
    } else {
      p.line_to(pt);
    }
    first = false;
  }
  c.stroke(p, col, width, LineCap::Round, LineJoin::Round);
}

void rounded(Canvas& c, Rgb col, Rect r, double radius, double width = 1.5) {
  Path p;
  p.add_rounded_rect(r, radius, radius);
  c.stroke(p, col, width, LineCap::Round, LineJoin::Round);
}

// The stroke straddles the radius: 6.6 with width 1.3 reaches 7.25 from the centre, which still
// fits the 8 units to the grid's edge.
void circle(Canvas& c, Rgb col, Point centre, double radius, double width = 1.5) {
  Path p;
  p.add_oval({centre.x - radius, centre.y - radius, 2 * radius, 2 * radius});
  c.stroke(p, col, width);
}

void dot(Canvas& c, Rgb col, Point centre, double radius) {
  Path p;
  p.add_oval({centre.x - radius, centre.y - radius, 2 * radius, 2 * radius});
  c.fill(p, col);
}

void draw_trash(Canvas& c, Rgb k) {
  line(c, k, {{2.5, 12.5}, {13.5, 12.5}});
  line(c, k, {{6, 12.5}, {6.5, 14.5}, {9.5, 14.5}, {10, 12.5}});
  line(c, k, {{4, 12.5}, {4.8, 1.8}, {11.2, 1.8}, {12, 12.5}});
  line(c, k, {{6.7, 4.5}, {6.5, 9.8}}, 1.2);
  line(c, k, {{9.3, 4.5}, {9.5, 9.8}}, 1.2);
}
void draw_folder(Canvas& c, Rgb k) {
  line(c, k, {{1.5, 2.5}, {1.5, 13}, {6, 13}, {7.5, 11.5}, {14.5, 11.5}, {14.5, 2.5}, {1.5, 2.5}});
  line(c, k, {{1.5, 9.5}, {14.5, 9.5}}, 1.2);
}
void draw_chevron_left(Canvas& c, Rgb k) { line(c, k, {{10.5, 14}, {4.5, 8}, {10.5, 2}}, 1.8); }
void draw_chevron_right(Canvas& c, Rgb k) { line(c, k, {{5.5, 14}, {11.5, 8}, {5.5, 2}}, 1.8); }
void draw_chevron_down(Canvas& c, Rgb k) { line(c, k, {{2, 10.5}, {8, 4.5}, {14, 10.5}}, 1.8); }
void draw_plus(Canvas& c, Rgb k) {
  line(c, k, {{8, 2}, {8, 14}}, 1.7);
  line(c, k, {{2, 8}, {14, 8}}, 1.7);
}
void draw_checkmark(Canvas& c, Rgb k) { line(c, k, {{2.5, 8}, {6.5, 3.5}, {13.5, 12.5}}, 1.8); }
void draw_xmark(Canvas& c, Rgb k) {
  line(c, k, {{3, 3}, {13, 13}}, 1.7);
  line(c, k, {{3, 13}, {13, 3}}, 1.7);
}
void draw_info_circle(Canvas& c, Rgb k) {
  circle(c, k, {8, 8}, 6.6, 1.3);
  line(c, k, {{8, 3.8}, {8, 8.6}}, 1.5);
  // With y up, 11.3 lies above the stem, whose round cap ends at 8.6 + 0.75 = 9.35; the dot starts
  // at 10.3, so a gap remains.
  dot(c, k, {8, 11.3}, 1.0);
}
void draw_arrow_clockwise(Canvas& c, Rgb k) {
  Path arc;
  arc.move_to({13.2, 8});
  for (int i = 1; i <= 20; ++i) {
    // Twenty chords of 14.4° run counter-clockwise from 0° to 288°, leaving the gap at the lower
    // right. The arrowhead sits at the starting point and points down, so the arrow reads as
    // clockwise.
    double a = (i / 20.0) * 1.6 * M_PI;
    arc.line_to({8 + 5.2 * std::cos(a), 8 + 5.2 * std::sin(a)});
  }
  c.stroke(arc, k, 1.5, LineCap::Round);
  line(c, k, {{10.8, 10.2}, {13.2, 8}, {15.2, 10.4}}, 1.5);
}
void draw_gear(Canvas& c, Rgb k) {
  circle(c, k, {8, 8}, 4.2, 1.5);
  circle(c, k, {8, 8}, 1.6, 1.3);
  for (int i = 0; i < 8; ++i) {
    double a = i * M_PI / 4;
    // Teeth start at 4.9, just inside the ring's outer edge (4.2 + 0.75 = 4.95), so no gap shows
    // between them and the ring.
    line(c, k, {{8 + 4.9 * std::cos(a), 8 + 4.9 * std::sin(a)}, {8 + 6.8 * std::cos(a), 8 + 6.8 * std::sin(a)}}, 1.8);
  }
}
void draw_box(Canvas& c, Rgb k) {
  line(c, k, {{8, 14.5}, {14, 11.5}, {14, 4.5}, {8, 1.5}, {2, 4.5}, {2, 11.5}, {8, 14.5}}, 1.4);
  line(c, k, {{2, 11.5}, {8, 8.5}, {14, 11.5}}, 1.4);
  line(c, k, {{8, 8.5}, {8, 1.5}}, 1.4);
}
void draw_hammer(Canvas& c, Rgb k) {
  line(c, k, {{3, 2}, {9.5, 9.5}}, 1.8);
  line(c, k, {{6.5, 11}, {9.5, 14}, {14, 9.5}, {11, 6.5}, {6.5, 11}}, 1.4);
}
void draw_clock_arrow(Canvas& c, Rgb k) {
  draw_arrow_clockwise(c, k);
  line(c, k, {{8, 10.5}, {8, 8}, {10, 6.5}}, 1.3);
}
void draw_wrench(Canvas& c, Rgb k) {
  line(c, k, {{2.5, 2.5}, {9, 9}}, 2.0);
  circle(c, k, {11, 11}, 3, 1.5);
  line(c, k, {{13.5, 2.5}, {7.5, 8.5}}, 1.6);
}
void draw_phone(Canvas& c, Rgb k) {
  rounded(c, k, {4.5, 1.5, 7, 13}, 1.8, 1.4);
  line(c, k, {{7, 12.6}, {9, 12.6}}, 1.0);
}
void draw_minus_circle(Canvas& c, Rgb k) {
  circle(c, k, {8, 8}, 6.6, 1.3);
  line(c, k, {{5, 8}, {11, 8}}, 1.6);
}

struct Symbol {
  std::string_view name;
  const char* theme_icon;  // the freedesktop symbolic icon standing for it
  Drawing draw;
};

// The size must match the number of entries: a spare slot would have null pointers and an empty
// name, which an empty request would match.
constexpr std::array<Symbol, 18> SYMBOLS = {{
    {"trash", "user-trash-symbolic", draw_trash},
    {"folder", "folder-symbolic", draw_folder},
    {"chevron.left", "go-previous-symbolic", draw_chevron_left},
    {"chevron.right", "go-next-symbolic", draw_chevron_right},
    {"chevron.down", "pan-down-symbolic", draw_chevron_down},
    {"plus", "list-add-symbolic", draw_plus},
    {"checkmark", "object-select-symbolic", draw_checkmark},
    {"xmark", "window-close-symbolic", draw_xmark},
    {"info.circle", "dialog-information-symbolic", draw_info_circle},
    {"arrow.clockwise", "view-refresh-symbolic", draw_arrow_clockwise},
    {"gearshape", "emblem-system-symbolic", draw_gear},
    {"gearshape.2", "emblem-system-symbolic", draw_gear},
    {"shippingbox", "package-x-generic-symbolic", draw_box},
    {"hammer", "applications-engineering-symbolic", draw_hammer},
    {"clock.arrow.circlepath", "document-open-recent-symbolic", draw_clock_arrow},
    {"wrench.and.screwdriver", "preferences-system-symbolic", draw_wrench},
    {"iphone", "phone-symbolic", draw_phone},
    {"minus.circle", "list-remove-symbolic", draw_minus_circle},
}};

constexpr double SCALE = 2;  // pixels per point of symbol images: sharp on high-density screens

// Gives nothing when the theme is switched off, lacks the icon or yields no pixmap; symbol_image
// then decides whether a drawing can stand in.
std::optional<Image> from_theme(const char* icon_name, double size, Rgb colour) {
  if (!theme_symbols()) return std::nullopt;
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") {
    // Without a desktop session Qt knows no theme; the common one may still be installed.
    QIcon::setFallbackThemeName("Adwaita");
  }
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(icon_name));
  if (icon.isNull()) return std::nullopt;
  // Rounded up to whole pixels and at least 1: size 13.3 gives 26.6, so 27.
  int pixels = std::max(1, int(std::ceil(size * SCALE)));
  QPixmap pixmap = icon.pixmap(QSize(pixels, pixels));
  if (pixmap.isNull()) return std::nullopt;
  QImage image = tinted(pixmap.toImage(), colour);
  image.setDevicePixelRatio(SCALE);
  // Width and height stay in points, while the pixels are about SCALE times as many.
  return Image{image, size, size, true};
}

}  // namespace

// Affects later symbol_image calls only; images already made keep their look.
void use_theme_symbols(bool on) { theme_symbols() = on; }

std::optional<Image> symbol_image(std::string_view name, double size, Rgb colour) {
  const Symbol* known = nullptr;
  for (const Symbol& s : SYMBOLS) {
    if (s.name == name) known = &s;
  }
  if (known == nullptr) {
    // A name we do not map may still be an icon of the theme.
    if (name.empty()) return std::nullopt;
    // The copy supplies the terminating null that a string_view does not promise. There is no
    // drawing to fall back on here.
    return from_theme(std::string(name).c_str(), size, colour);
  }
  if (auto themed = from_theme(known->theme_icon, size, colour)) return themed;
  Image drawn = draw_image(size, size, SCALE, [&](Canvas& canvas) {
    // Maps the 16-unit grid to the wanted size, stroke widths included: at size 32 a 1.5 line
    // becomes 3 points wide.
    canvas.painter().scale(size / 16.0, size / 16.0);
    known->draw(canvas, colour);
  });
  drawn.is_template = true;
  return drawn;
}

ImageView::ImageView(View* parent, Rect frame, Image image)
    : View(parent, frame), image_(std::move(image)) {
  // Mouse events pass through, so an icon placed on a control does not take its clicks.
  set_transparent_for_mouse(true);
}

// Repaints but leaves the frame alone; draw fits the new image to the existing bounds, whatever
// its own size.
void ImageView::set_image(Image image) {
  image_ = std::move(image);
  update();
}

void ImageView::draw(Canvas& canvas) {
  if (!image_.empty()) canvas.image(image_.pixels, bounds());
}

}  // namespace druvo::platform
