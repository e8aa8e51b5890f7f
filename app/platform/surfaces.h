// The two places content is shown: the popover (a borderless panel that hangs under the tray
// item and closes on a click elsewhere) and the window (a normal top-level window; closing it
// only hides it). Each holds one content view, replaced whole on every rebuild.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "app/platform/view.h"

namespace druvo::platform {

class Host;
class StatusItem;

class Popover {
 public:
  Popover();
  ~Popover();
  Popover(const Popover&) = delete;
  Popover& operator=(const Popover&) = delete;

  // Replaces the content (the popover takes ownership) and sizes the popover to it.
  void set_content(View* content);
  View* content() const;
  void set_content_size(double width, double height);
  // Shows it hanging off the item's panel, anchored to the item (or to the click that opened it
  // when the tray does not say where the item is), inside the screen's available area
  // (placement.h).
  void show_under(const StatusItem& item);
  // The height the popover can take under (or above, or beside) the item inside the available
  // area of the item's screen; nothing when no screen is known.
  static std::optional<double> room_under(const StatusItem& item);
  bool shown() const;
  void close();
  // Called after the popover closed, by `close` or by a click elsewhere.
  void on_closed(std::function<void()> fn);
  // Whether a press at `at` (give or take a few pixels) closed the popover a moment ago; true
  // once for that press. A click on the tray item closes the open popover as a click outside
  // it, and the tray then reports the same click as an activation of the item, which must not
  // open the popover again.
  bool closed_by_press_at(QPoint at);
  static constexpr int CLOSING_CLICK_MS = 1500;

  QWidget* native() const;
  Host* host() const { return panel_; }

 private:
  Host* panel_;
};

class Window {
 public:
  explicit Window(const std::string& title);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void set_content(View* content);
  View* content() const;
  // The minimum content size wanted; the window keeps a smaller one where its screen's available
  // area is smaller (fit_to_screen).
  void set_min_size(double width, double height);
  void resize(double width, double height);
  // Content size in points.
  double width() const;
  double height() const;
  // Shrinks the window (and its minimum) to what the available area of its screen holds and
  // brings it, title bar and all, inside that area: centred on the screen under the pointer
  // (`centre`), or moved just enough from where it is.
  void fit_to_screen(bool centre);
  // Shows the window in front and gives it the keyboard.
  void bring_forward();
  void hide();
  bool visible() const;
  // Called when the user closes the window (it is hidden, not destroyed) and after each resize.
  void on_closed(std::function<void()> fn);
  void on_resized(std::function<void()> fn);

  QWidget* native() const;
  Host* host() const;

 private:
  class Root;
  Root* root_;
};

}  // namespace druvo::platform
