// The status item: the application's icon in the desktop's system tray (StatusNotifierItem or
// an XEmbed tray, whichever the desktop offers).
//
// A tray shows a square icon and no text beside it, so the item's title (the reclaimable total)
// is drawn into the icon, under a smaller glyph, and repeated in the tool tip. A template image
// (one that takes its colour from where it is shown) is drawn in the palette's text colour.
#pragma once

#include <QPoint>
#include <QRect>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/drawing.h"

class QSystemTrayIcon;

namespace druvo::platform {

class Menu;

class StatusItem {
 public:
  StatusItem();
  ~StatusItem();
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  // Whether the desktop has a tray to show the item in right now.
  static bool tray_available();

  void set_image(Image image);
  bool has_image() const { return !image_.empty(); }
  const Image& image() const { return image_; }

  // The text shown beside the glyph; empty for none. `colour` is nothing for the system's
  // text colour.
  void set_title(std::string title, std::optional<Rgb> colour = std::nullopt);
  const std::string& title() const { return title_; }
  std::optional<Rgb> title_colour() const { return title_colour_; }

  // The tool tip; the title, when there is one, is appended to it.
  void set_tool_tip(std::string tip);
  std::string tool_tip() const;

  // The command a press on the item sends (left or right button); the current event tells
  // which button and whether Control was held.
  void set_action(std::string command);
  const std::string& action() const { return action_; }

  void show();
  bool visible() const;
  // The item's place on the screen (pixels), or an empty rectangle when the tray does not say.
  QRect geometry() const;
  // Opens `menu` under the item: at its bottom-left, 6 points down, or at the pointer when the
  // tray does not tell where the item is.
  void pop_up_menu(Menu& menu) const;

  // The icon as the tray gets it, drawn for a square of `pixels` (what the item shows there).
  QImage rendered(int pixels) const;

  QSystemTrayIcon* native() const { return tray_.get(); }

 private:
  void redraw();

  std::unique_ptr<QSystemTrayIcon> tray_;
  Image image_;
  std::string title_;
  std::optional<Rgb> title_colour_;
  std::string tip_;
  std::string action_;
};

}  // namespace druvo::platform
