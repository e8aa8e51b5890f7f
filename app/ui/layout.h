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
