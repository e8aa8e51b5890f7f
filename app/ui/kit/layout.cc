/*
 * Holds the layout values that a build reads. The setters keep no earlier value; the scope classes
 * save it first, so nested scopes must end in reverse order.
 */
#include "app/ui/kit/layout.h"

namespace druvo::ui::layout {
namespace {

// Main-thread slots.
double WIDTH = POPOVER_WIDTH;
std::optional<Size> WINDOW;
std::optional<double> ROOM;

}  // namespace

double width() { return WIDTH; }
void set_width(double width) { WIDTH = width; }

std::optional<Size> window() { return WINDOW; }
void set_window(std::optional<Size> size) { WINDOW = size; }

std::optional<double> popover_room() { return ROOM; }
void set_popover_room(std::optional<double> room) { ROOM = room; }

}  // namespace druvo::ui::layout
