// The status item: the application's icon in the desktop's system tray (StatusNotifierItem or
// an XEmbed tray, whichever the desktop offers).
//
// A tray shows a square icon and no text beside it, so the item's title (the reclaimable total)
// is drawn into the icon, under a smaller glyph; the tool tip carries a summary of it. In an
// XEmbed tray a template image (one that takes its colour from where it is shown) is drawn in
// the system palette's text colour, and the panel's colour is sampled behind the item: marks that
// would stand out less than the contrast asked (tray_colours.h) take the other tone, with a halo.
// A StatusNotifierItem host shows the icon's pixels on a panel whose colour it does not tell:
// there the marks take the panel's likely tone with a halo, and the menu is exported to the host,
// which shows it on a right click itself.
#pragma once

#include <QPoint>
#include <QRect>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/drawing.h"

class QSystemTrayIcon;

namespace druvo::platform {

class Menu;
class StatusNotifier;

// Which kind of tray holds the item. `Detect` asks the session bus, as Qt does when it chooses.
enum class TrayKind { Detect, StatusNotifier, XEmbed };

// Whether the StatusNotifierItem hosts of this desktop (XDG_CURRENT_DESKTOP, a colon-separated
// list) show an item's label beside it: GNOME's AppIndicator extension and Unity do; Plasma and
// the others show the icon alone.
bool host_shows_label(std::string_view current_desktop);

class StatusItem {
 public:
  explicit StatusItem(TrayKind kind = TrayKind::Detect);
  ~StatusItem();
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  // Whether the desktop has a tray to show the item in right now.
  static bool tray_available();

  // Whether a StatusNotifierItem host (a D-Bus status notifier watcher) holds the item.
  bool on_status_notifier() const { return status_notifier_; }
  // The item the application exports itself (status_notifier.h) on a StatusNotifierItem host,
  // kept up to date from the start and published when shown where a host is registered; and
  // whether it was (else Qt's tray icon shows the item).
  const StatusNotifier* notifier() const { return notifier_.get(); }
  bool exported() const { return exported_; }

  // The glyph; `tint` is the colour a tinted (non-template) glyph was drawn in, so that a
  // StatusNotifierItem panel gets it in a legible shade.
  void set_image(Image image, std::optional<Rgb> tint = std::nullopt);
  bool has_image() const { return !image_.empty(); }
  const Image& image() const { return image_; }

  // The text shown beside the glyph; empty for none. `colour` is nothing for the system's
  // text colour.
  void set_title(std::string title, std::optional<Rgb> colour = std::nullopt);
  const std::string& title() const { return title_; }
  std::optional<Rgb> title_colour() const { return title_colour_; }

  // The tool tip; the summary, when there is one, stands in its place (on every kind of tray).
  void set_tool_tip(std::string tip);
  void set_summary(std::string summary);
  std::string tool_tip() const;

  // The menu a StatusNotifierItem host shows on a right click (exported over D-Bus); an XEmbed
  // tray ignores it and the right click sends the item's action as before.
  void set_menu(Menu& menu);
  bool has_exported_menu() const;

  // The command a press on the item sends (left or right button); the current event tells
  // which button and whether Control was held.
  void set_action(std::string command);
  const std::string& action() const { return action_; }

  void show();
  bool visible() const;
  // The item's place on the screen (pixels), or an empty rectangle when the tray does not say.
  QRect geometry() const;
  // Where the pointer was when the item was last clicked; the pointer's position now when it
  // never was.
  QPoint click_position() const;
  // Opens `menu` under the item: at its bottom-left, 6 points down, or at the pointer when the
  // tray does not tell where the item is.
  void pop_up_menu(Menu& menu) const;

  // The icon as the tray gets it, drawn for a square of `pixels` (what the item shows there).
  QImage rendered(int pixels) const;
  // The same icon with the colours it gets on a StatusNotifierItem panel of that tone.
  QImage rendered_for_panel(int pixels, bool panel_dark) const;
  // The icon the item exports itself: as `rendered_for_panel`, but the glyph alone where the
  // host shows the total as a label beside it (else the total would show twice).
  QImage exported_icon(int pixels, bool panel_dark) const;
  // Whether the host shows the label beside the item (taken from the desktop at start; tests set it).
  void set_label_beside(bool on);
  bool label_beside() const { return label_beside_; }
  // The icon for an XEmbed tray whose panel has the colour `panel` behind the item: the marks as
  // `rendered` draws them where they stand out from it by the contrast asked, else in the tone
  // opposite the panel with a halo.
  QImage rendered_on(int pixels, Rgb panel) const;

  // The panel colour behind an XEmbed item, once sampled from the screen (or set by a test);
  // the icon is drawn for it from then on.
  void set_panel_colour(std::optional<Rgb> colour);
  std::optional<Rgb> panel_colour() const { return panel_colour_; }

  QSystemTrayIcon* native() const { return tray_.get(); }

 private:
  void redraw();
  void send_click(bool right);
  // Reads the panel's colour around the item from the screen (XEmbed trays, once embedded).
  void sample_panel();
  QImage draw(int pixels, const QColor& marks, std::optional<Rgb> glyph_tint, std::optional<Rgb> text_colour,
             bool with_text = true) const;
  QImage for_panel(int pixels, bool panel_dark, bool with_text) const;

  std::unique_ptr<QSystemTrayIcon> tray_;
  std::unique_ptr<StatusNotifier> notifier_;
  bool exported_ = false;
  bool status_notifier_ = false;
  bool label_beside_ = false;
  std::optional<QPoint> last_click_;
  std::optional<Rgb> tint_;
  std::optional<Rgb> panel_colour_;
  int samples_left_ = 0;
  std::string summary_;
  Image image_;
  std::string title_;
  std::optional<Rgb> title_colour_;
  std::string tip_;
  std::string action_;
};

}  // namespace druvo::platform
