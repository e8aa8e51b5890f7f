// The application's window, made once by the surfaces (ui/shell/surface.h) and held here, below
// the pages: a page asks whether the window shows it (the scan footer offers the window only
// while it is hidden) without including what builds and shows the pages.
#pragma once

#include "app/platform/surfaces.h"

namespace druvo::ui::window {

// The window itself, once made (the shell's surfaces and tests).
platform::Window* native();
// Keeps the window the shell has just made. Main thread only, once.
void hold(platform::Window* window);
// True while the window is shown.
bool visible();

}  // namespace druvo::ui::window
