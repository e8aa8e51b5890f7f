/*
 * Keeps the two values a build reads while drawing; the header's scopes set them and put the
 * earlier ones back.
 */
#include "app/ui/layout.h"

namespace druvo::ui::layout {
namespace {

// Main-thread slots.
double WIDTH = POPOVER_WIDTH;
std::optional<Size> WINDOW;

}  // namespace

double width() { return WIDTH; }
void set_width(double width) { WIDTH = width; }

std::optional<Size> window() { return WINDOW; }
void set_window(std::optional<Size> size) { WINDOW = size; }

}  // namespace druvo::ui::layout
