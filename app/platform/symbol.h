// Symbol images by their design names ("trash", "folder", "chevron.right", ...). Each known name
// maps to a monochrome icon of the freedesktop theme; where the theme lacks it, a small drawing
// of our own stands in. Symbols are template images: the caller's colour replaces theirs.
#pragma once

#include <optional>
#include <string_view>

#include "app/platform/drawing.h"
#include "app/platform/view.h"

namespace druvo::platform {

// The symbol `name` drawn in `colour` in a square of `size` points, or nothing when the name is
// unknown both to us and to the icon theme.
std::optional<Image> symbol_image(std::string_view name, double size, Rgb colour);

// Where symbol images come from: the desktop's icon theme first (the default), or only our own
// drawings (tests that compare pictures across machines).
void use_theme_symbols(bool on);

// An image view showing an image scaled into its frame.
class ImageView : public View {

 public:
  ImageView(View* parent, Rect frame, Image image);
  const Image& image() const { return image_; }
  void set_image(Image image);

 protected:
  void draw(Canvas& canvas) override;

 private:
  Image image_;
};

}  // namespace druvo::platform
