// The content width of the build under way (380 in the popover, the window's width otherwise)
// and the window's content size while a build for the window runs. Main thread only.
#pragma once

#include <optional>

namespace druvo::ui::layout {

inline constexpr double POPOVER_WIDTH = 380;
// The list column of the window pages; the rest of the window belongs to the usage map.
inline constexpr double COLUMN_WIDTH = 380;
inline constexpr double WINDOW_WIDTH = 960;
inline constexpr double WINDOW_HEIGHT = 640;
inline constexpr double WINDOW_MIN_WIDTH = 820;
inline constexpr double WINDOW_MIN_HEIGHT = 580;

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// WIDTH: the content width used while drawing.
double width();
void set_width(double width);

// WINDOW: the window's content size while a build for the window runs, else nothing.
std::optional<Size> window();
void set_window(std::optional<Size> size);

// ROOM: the height the popover may take on its screen (below or above the panel) while a build
// for the popover runs, else nothing (no limit). Pages that can shrink their list to it do; a
// page still taller is scrolled whole by the surface.
std::optional<double> popover_room();
void set_popover_room(std::optional<double> room);

// Sets ROOM for the lifetime of the scope and restores the earlier value after it.
class RoomScope {
 public:
  explicit RoomScope(std::optional<double> room) : saved_(layout::popover_room()) { set_popover_room(room); }
  ~RoomScope() { set_popover_room(saved_); }
  RoomScope(const RoomScope&) = delete;
  RoomScope& operator=(const RoomScope&) = delete;

 private:
  std::optional<double> saved_;
};

// Sets WIDTH for the lifetime of the scope and restores the earlier value after it.
class WidthScope {
 public:
  explicit WidthScope(double width) : saved_(layout::width()) { set_width(width); }
  ~WidthScope() { set_width(saved_); }
  WidthScope(const WidthScope&) = delete;
  WidthScope& operator=(const WidthScope&) = delete;

 private:
  double saved_;
};

// Sets WINDOW for the lifetime of the scope and restores the earlier value after it.
class WindowScope {
 public:
  explicit WindowScope(std::optional<Size> size) : saved_(layout::window()) { set_window(size); }
  ~WindowScope() { set_window(saved_); }
  WindowScope(const WindowScope&) = delete;
  WindowScope& operator=(const WindowScope&) = delete;

 private:
  std::optional<Size> saved_;
};

}  // namespace druvo::ui::layout
