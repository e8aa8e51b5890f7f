// Plain geometry and colour values of the views: frames in points with y growing upward from the
// bottom of the parent, and sRGB colours with alpha.
#pragma once

#include <algorithm>

namespace druvo::platform {

// A frame (x, y, width, height) in points; y is the distance of the bottom edge from the
// bottom of the parent.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double max_x() const { return x + width; }
  double max_y() const { return y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// An sRGB colour, each component 0 to 1.
struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  // From 0-255 components, as colour tables write them.
  static constexpr Rgb bytes(int r, int g, int b) { return Rgb{r / 255.0, g / 255.0, b / 255.0, 1}; }
  constexpr Rgb with_alpha(double alpha) const { return Rgb{r, g, b, alpha}; }
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace druvo::platform
