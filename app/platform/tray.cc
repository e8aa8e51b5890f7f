#include "app/platform/tray.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string_view>

#include "app/platform/appearance.h"
#include "app/platform/commands.h"
#include "app/platform/menu.h"
#include "app/platform/status_notifier.h"
#include "app/platform/tray_colours.h"
#include "core/text.h"

namespace druvo::platform {
namespace {

// Sizes the tray may ask for; each is drawn on its own so thin strokes stay sharp.
constexpr int ICON_SIZES[] = {16, 22, 24, 32, 48, 64};

// The colour a template image takes in the tray: the tray belongs to the desktop, so it follows
// the system's appearance, not one forced on the application.
QColor template_colour() {
  return system_appearance_is_dark() ? QColor(236, 238, 241) : QColor(21, 24, 29);
}

// Qt shows the item through a StatusNotifierItem host exactly when a watcher is on the session
// bus as the item is made; the same question, asked at the same moment.
bool status_notifier_watcher_present() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  return bus.interface()->isServiceRegistered("org.kde.StatusNotifierWatcher").value();
}

bool panel_dark() {
  std::optional<int> scheme = desktop_colour_scheme();
  SchemePreference preference = SchemePreference::None;
  if (scheme == 1) preference = SchemePreference::Dark;
  if (scheme == 2) preference = SchemePreference::Light;
  return panel_is_dark(forced_appearance(), preference);
}

// Everything drawn in `image`, in one colour, laid around itself `radius` pixels wide.
QImage with_halo(const QImage& content, Rgb halo, double radius) {
  QImage shape = tinted(content, halo);
  QImage out(content.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int i = 0; i < 8; ++i) {
    double angle = i * M_PI / 4;
    p.drawImage(QPointF(radius * std::cos(angle), radius * std::sin(angle)), shape);
  }
  p.drawImage(0, 0, content);
  return out;
}

QImage coloured(const Image& image, const QColor& colour) {
  if (!image.is_template) return image.pixels;
  QImage out = image.pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(out.rect(), colour);
  return out;
}

// Draws the text centred in `band`, in the largest bold size from `max_px` down to `min_px`
// that fits; false when even the smallest does not fit.
bool draw_fitting(QPainter& p, const QString& text, const QRectF& band, double max_px, double min_px) {
  for (double px = max_px; px >= min_px; px -= 0.5) {
    QFont font;
    font.setBold(true);
    font.setStretch(QFont::SemiCondensed);
    font.setPixelSize(std::max(1, int(std::lround(px))));
    QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= band.width()) {
      p.setFont(font);
      p.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter, text);
      return true;
    }
  }
  return false;
}

// The most common colour along the edge of a picture of the item: the panel behind it, which the
// marks (drawn inside, away from the edge) leave showing there.
std::optional<Rgb> ring_colour(const QImage& shot) {
  if (shot.width() < 3 || shot.height() < 3) return std::nullopt;
  QImage img = shot.convertToFormat(QImage::Format_RGB32);
  std::map<QRgb, int> counts;
  for (int x = 0; x < img.width(); ++x) {
    ++counts[img.pixel(x, 0)];
    ++counts[img.pixel(x, img.height() - 1)];
  }
  for (int y = 1; y + 1 < img.height(); ++y) {
    ++counts[img.pixel(0, y)];
    ++counts[img.pixel(img.width() - 1, y)];
  }
  auto most = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
  return Rgb::bytes(qRed(most->first), qGreen(most->first), qBlue(most->first));
}

}  // namespace

bool host_shows_label(std::string_view current_desktop) {
  while (!current_desktop.empty()) {
    std::size_t colon = current_desktop.find(':');
    std::string_view name = current_desktop.substr(0, colon);
    std::string lower = ascii_lower(name);
    if (lower == "gnome" || lower == "unity" || lower == "ubuntu") return true;
    if (colon == std::string_view::npos) break;
    current_desktop.remove_prefix(colon + 1);
  }
  return false;
}

StatusItem::StatusItem(TrayKind kind) {
  status_notifier_ = kind == TrayKind::Detect ? status_notifier_watcher_present() : kind == TrayKind::StatusNotifier;
  tray_ = std::make_unique<QSystemTrayIcon>();
  if (status_notifier_) {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    label_beside_ = host_shows_label(desktop ? desktop : "");
    notifier_ = std::make_unique<StatusNotifier>();
    // The host's point may be in its own pixels; the pointer is still where the user clicked.
    notifier_->on_activate([this](QPoint) { send_click(false); });
    notifier_->on_context_menu([this](QPoint) { send_click(true); });
  }
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
    // A StatusNotifierItem host does not say where the item is: the pointer is still where the
    // user clicked.
    last_click_ = QCursor::pos();
    if (action_.empty()) return;
    Event event;
    if (reason == QSystemTrayIcon::Context) {
      event.right_button = true;
    } else if (reason == QSystemTrayIcon::Trigger) {
      event.control = bool(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
    } else {
      return;  // a double click follows its first click, which was already handled
    }
    send_for_event(action_, {}, event);
  });
}

StatusItem::~StatusItem() = default;

void StatusItem::send_click(bool right) {
  last_click_ = QCursor::pos();
  if (action_.empty()) return;
  Event event;
  event.right_button = right;
  if (!right) event.control = bool(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
  send_for_event(action_, {}, event);
}

bool StatusItem::tray_available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void StatusItem::set_image(Image image, std::optional<Rgb> tint) {
  image_ = std::move(image);
  tint_ = tint;
  redraw();
}

void StatusItem::set_title(std::string title, std::optional<Rgb> colour) {
  if (title == title_ && colour == title_colour_) return;
  title_ = std::move(title);
  title_colour_ = colour;
  // Hosts that show a label beside the item (GNOME's AppIndicator, Ubuntu) show the total there.
  if (notifier_) notifier_->set_label(QString::fromStdString(title_).trimmed());
  redraw();
}

void StatusItem::set_tool_tip(std::string tip) {
  tip_ = std::move(tip);
  tray_->setToolTip(QString::fromStdString(tool_tip()));
  if (notifier_) {
    notifier_->set_title(QString::fromStdString(tip_));
    notifier_->set_tool_tip(QString::fromStdString(tool_tip()));
  }
}

void StatusItem::set_summary(std::string summary) {
  if (summary == summary_) return;
  summary_ = std::move(summary);
  tray_->setToolTip(QString::fromStdString(tool_tip()));
  if (notifier_) notifier_->set_tool_tip(QString::fromStdString(tool_tip()));
}

std::string StatusItem::tool_tip() const { return summary_.empty() ? tip_ : summary_; }

void StatusItem::set_menu(Menu& menu) {
  // An XEmbed tray would pop this menu up by itself on a right click, beside the one the
  // item's action opens.
  if (status_notifier_) tray_->setContextMenu(menu.qmenu());
  if (notifier_) notifier_->set_menu(menu.qmenu());
}

bool StatusItem::has_exported_menu() const { return tray_->contextMenu() != nullptr; }

void StatusItem::set_action(std::string command) { action_ = std::move(command); }

void StatusItem::show() {
  // Where a host is registered the item is exported by the application itself, with the total
  // as a label beside it; else (no host answers, an XEmbed tray) Qt's tray icon shows it.
  if (notifier_ && !exported_ && StatusNotifier::host_present() && notifier_->publish()) exported_ = true;
  if (exported_) return;
  tray_->show();
  if (status_notifier_) return;
  // An XEmbed tray places the item a little after it is shown, and paints its panel when it
  // likes: look at the panel's colour a few times over the first seconds.
  samples_left_ = 20;
  QTimer::singleShot(250, tray_.get(), [this] { sample_panel(); });
}

void StatusItem::sample_panel() {
  QRect g = geometry();
  QScreen* screen = g.isValid() && !g.isEmpty() ? QGuiApplication::screenAt(g.center()) : nullptr;
  if (screen != nullptr) {
    QRect s = screen->geometry();
    QImage shot = screen->grabWindow(0, g.x() - s.x(), g.y() - s.y(), g.width(), g.height()).toImage();
    if (std::optional<Rgb> colour = ring_colour(shot)) set_panel_colour(colour);
  }
  if (--samples_left_ > 0) QTimer::singleShot(500, tray_.get(), [this] { sample_panel(); });
}

void StatusItem::set_panel_colour(std::optional<Rgb> colour) {
  if (colour == panel_colour_) return;
  panel_colour_ = colour;
  if (!status_notifier_) redraw();
}

bool StatusItem::visible() const { return exported_ || tray_->isVisible(); }

QRect StatusItem::geometry() const { return tray_->geometry(); }

QPoint StatusItem::click_position() const { return last_click_.value_or(QCursor::pos()); }

void StatusItem::pop_up_menu(Menu& menu) const {
  QRect g = geometry();
  QPoint at = g.isValid() && !g.isEmpty() ? QPoint(g.left(), g.bottom() + 1 + 6) : QCursor::pos();
  menu.pop_up(at);
}

QImage StatusItem::rendered(int pixels) const { return draw(pixels, template_colour(), std::nullopt, title_colour_); }

QImage StatusItem::rendered_on(int pixels, Rgb panel) const {
  QColor t = template_colour();
  Rgb marks{t.redF(), t.greenF(), t.blueF()};
  std::optional<Rgb> glyph;
  if (!image_.is_template && tint_) glyph = *tint_;
  Rgb text = title_colour_.value_or(marks);
  bool shows_text = !QString::fromStdString(title_).trimmed().isEmpty();
  auto weak = [&](Rgb c) { return contrast_ratio(c, panel) < ITEM_CONTRAST; };
  if (!weak(glyph.value_or(marks)) && !(shows_text && weak(text))) return draw(pixels, t, glyph, title_colour_);
  // The tone opposite the panel's, and a halo of the panel's own tone around every mark.
  bool dark = contrast_ratio({1, 1, 1}, panel) > contrast_ratio({0, 0, 0}, panel);
  ItemColours colours = item_colours(dark);
  Rgb new_marks = weak(marks) ? colours.marks : marks;
  if (glyph) glyph = with_contrast(*glyph, panel);
  Rgb new_text = title_colour_ ? with_contrast(*title_colour_, panel) : new_marks;
  QImage content = draw(pixels, to_qcolor(new_marks), glyph, new_text);
  return with_halo(content, colours.halo, std::max(1.0, pixels / 22.0));
}

QImage StatusItem::rendered_for_panel(int pixels, bool panel_is_dark) const { return for_panel(pixels, panel_is_dark, true); }

QImage StatusItem::exported_icon(int pixels, bool panel_is_dark) const {
  return for_panel(pixels, panel_is_dark, !label_beside_);
}

void StatusItem::set_label_beside(bool on) {
  if (on == label_beside_) return;
  label_beside_ = on;
  redraw();
}

QImage StatusItem::for_panel(int pixels, bool panel_is_dark, bool with_text) const {
  ItemColours colours = item_colours(panel_is_dark);
  std::optional<Rgb> glyph;
  if (!image_.is_template && tint_) glyph = legible_tint(*tint_, panel_is_dark);
  Rgb text = title_colour_ ? legible_tint(*title_colour_, panel_is_dark) : colours.marks;
  QImage content = draw(pixels, to_qcolor(colours.marks), glyph, text, with_text);
  // About a pixel at the 22 pixels panels usually ask for.
  return with_halo(content, colours.halo, std::max(1.0, pixels / 22.0));
}

QImage StatusItem::draw(int pixels, const QColor& marks, std::optional<Rgb> glyph_tint,
                        std::optional<Rgb> text_colour, bool with_text) const {
  QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (image_.empty()) return out;
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QImage glyph = glyph_tint ? tinted(image_.pixels, *glyph_tint) : coloured(image_, marks);
  double aspect = image_.width / image_.height;
  // Trimmed text: the title begins with a space that separates it from the glyph on a menu bar.
  QString text = with_text ? QString::fromStdString(title_).trimmed() : QString();
  if (text.isEmpty()) {
    // The glyph alone, at the share of the height it has on a 22-point menu bar.
    double h = pixels * 16.0 / 22.0;
    double w = h * aspect;
    p.drawImage(QRectF((pixels - w) / 2, (pixels - h) / 2, w, h), glyph);
    return out;
  }
  // Glyph above, total below: a tray has no room beside the icon.
  double h = pixels * 0.52;
  double w = h * aspect;
  p.drawImage(QRectF((pixels - w) / 2, pixels * 0.02, w, h), glyph);
  QRectF band(0, pixels * 0.55, pixels, pixels * 0.45);
  p.setPen(text_colour ? to_qcolor(*text_colour) : marks);
  if (!draw_fitting(p, text, band, pixels * 0.44, pixels * 0.34)) {
    // "1023.9G" does not fit a small square; the whole units do ("1023G").
    QString whole = text;
    qsizetype dot = whole.indexOf('.');
    if (dot >= 0) whole = whole.left(dot) + whole.right(1);
    if (!draw_fitting(p, whole, band, pixels * 0.44, pixels * 0.30)) {
      draw_fitting(p, whole, band, pixels * 0.30, 1);
    }
  }
  return out;
}

void StatusItem::redraw() {
  QIcon icon;
  bool dark = status_notifier_ && panel_dark();
  for (int size : ICON_SIZES) {
    QImage image = status_notifier_ ? rendered_for_panel(size, dark)
                   : panel_colour_  ? rendered_on(size, *panel_colour_)
                                    : rendered(size);
    icon.addPixmap(QPixmap::fromImage(image));
  }
  tray_->setIcon(icon);
  tray_->setToolTip(QString::fromStdString(tool_tip()));
  if (notifier_) {
    std::vector<QImage> images;
    for (int size : ICON_SIZES) images.push_back(exported_icon(size, dark));
    notifier_->set_icons(images);
  }
}

}  // namespace druvo::platform
