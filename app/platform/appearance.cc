/*
 * Answers whether the application is light or dark and whether motion should be reduced. A forced
 * appearance wins over the lightness of the palette's window colour, and the system's own
 * lightness is saved before a forced palette replaces it. Reduced motion is settled by the first
 * source that speaks: the override, the environment, then the desktop's settings over D-Bus.
 * Desktop answers are kept in function statics for the rest of the run, while the override can
 * change at any time.
 */
#include "app/platform/appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QPalette>
#include <QStyle>
#include <cstdlib>
#include <string_view>

namespace druvo::platform {
namespace {

std::optional<bool>& forced() {
  static std::optional<bool> FORCED;
  return FORCED;
}

std::optional<bool>& motion_override() {
  static std::optional<bool> OVERRIDE;
  return OVERRIDE;
}

QPalette dark_palette() {
  QPalette p;
  QColor window(42, 46, 52), base(26, 29, 33), text(236, 238, 241), dim(135, 142, 152);
  QColor highlight(226, 112, 47);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, dim);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(111, 146, 230));
  p.setColor(QPalette::Light, QColor(59, 65, 73));
  p.setColor(QPalette::Midlight, QColor(52, 57, 64));
  p.setColor(QPalette::Mid, QColor(35, 39, 44));
  p.setColor(QPalette::Dark, QColor(17, 19, 22));
  p.setColor(QPalette::Shadow, Qt::black);
  // setColor without a group writes the active, inactive and disabled colours alike, so the dimmed
  // disabled text has to be set after the calls above.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, dim);
  }
  return p;
}

// Reads one desktop setting through the settings portal; nothing when there is no portal.
std::optional<QVariant> portal_setting(const char* ns, const char* key) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusInterface portal("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                        "org.freedesktop.portal.Settings", bus);
  if (!portal.isValid()) return std::nullopt;
  // The call blocks, and a timeout comes back as an invalid reply. desktop_reduces_motion may read
  // two settings, so it can wait about a second for replies.
  portal.setTimeout(500);
  QDBusReply<QDBusVariant> reply = portal.call("Read", QString::fromLatin1(ns), QString::fromLatin1(key));
  if (!reply.isValid()) return std::nullopt;
  QVariant value = reply.value().variant();
  // Read wraps the value in one more variant.
  if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  return value;
}

bool desktop_reduces_motion() {
  if (auto v = portal_setting("org.gnome.desktop.interface", "enable-animations")) {
    // The setting says that animations are on, hence the negation. A value of another type does
    // not count as an answer, and the KDE setting is asked next.
    if (v->typeId() == QMetaType::Bool) return !v->toBool();
  }
  if (auto v = portal_setting("org.kde.kdeglobals.KDE", "AnimationDurationFactor")) {
    bool ok = false;
    double factor = v->toDouble(&ok);
    // Only a factor of exactly 0 counts: 0.5 merely shortens animations and leaves motion on.
    if (ok) return factor == 0;
  }
  return false;
}

// The system's palette lightness, taken before the application first forces its own.
std::optional<bool>& system_dark() {
  static std::optional<bool> SYSTEM_DARK;
  return SYSTEM_DARK;
}

// Splits the 0 to 255 lightness range in the middle. The dark palette's window (42, 46, 52) has
// lightness (42 + 52) / 2 = 47, so it reads as dark.
bool palette_is_dark() { return QApplication::palette().color(QPalette::Window).lightness() < 128; }

}  // namespace

void force_appearance(bool dark) {
  // Without an application there is no palette to read or set, so only the choice is remembered.
  if (QApplication::instance() == nullptr) {
    forced() = dark;
    return;
  }
  // Must come before setPalette, after which the palette shows the forced colours. Only the first
  // call stores it: on a light desktop, forcing dark and then light leaves this at false
  // throughout.
  if (!system_dark()) system_dark() = palette_is_dark();
  forced() = dark;
  QPalette palette = dark ? dark_palette() : QApplication::style()->standardPalette();
  QApplication::setPalette(palette);
}

std::optional<bool> forced_appearance() { return forced(); }

bool appearance_is_dark() {
  if (forced()) return *forced();
  if (QApplication::instance() == nullptr) return false;
  return palette_is_dark();
}

bool system_appearance_is_dark() {
  // Until a running application is forced, nothing is saved here and the palette still shows the
  // system's colours.
  if (system_dark()) return *system_dark();
  if (QApplication::instance() == nullptr) return false;
  return palette_is_dark();
}

bool reduce_motion() {
  if (motion_override()) return *motion_override();
  // DRUVO_REDUCE_MOTION=1 or 0 decides for the whole run (end-to-end tests, people who want it
  // off whatever the desktop says); anything else leaves it to the desktop.
  static const std::optional<bool> FROM_ENV = [] () -> std::optional<bool> {
    const char* v = std::getenv("DRUVO_REDUCE_MOTION");
    if (v != nullptr && std::string_view(v) == "1") return true;
    if (v != nullptr && std::string_view(v) == "0") return false;
    return std::nullopt;
  }();
  if (FROM_ENV) return *FROM_ENV;
  // Initialised by the first call that gets this far, so a deciding override or environment value
  // spares the D-Bus calls.
  static const bool FROM_DESKTOP = desktop_reduces_motion();
  return FROM_DESKTOP;
}

std::optional<int> desktop_colour_scheme() {
  // A failed read is kept too: a portal that appears later in the run is not asked again.
  static const std::optional<int> SCHEME = []() -> std::optional<int> {
    auto v = portal_setting("org.freedesktop.appearance", "color-scheme");
    if (!v) return std::nullopt;
    bool ok = false;
    int scheme = int(v->toUInt(&ok));
    if (!ok) return std::nullopt;
    return scheme;
  }();
  return SCHEME;
}

void set_reduce_motion_override(std::optional<bool> on) { motion_override() = on; }

}  // namespace druvo::platform
