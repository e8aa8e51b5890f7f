#include "app/ui/kit/window_slot.h"

namespace druvo::ui::window {
namespace {

// Main-thread slot. Never destroyed: it may outlive the application object at exit.
platform::Window* WINDOW = nullptr;

}  // namespace

platform::Window* native() { return WINDOW; }

void hold(platform::Window* window) { WINDOW = window; }

bool visible() { return WINDOW != nullptr && WINDOW->visible(); }

}  // namespace druvo::ui::window
