// The row's reveal button: a folder symbol that asks the file manager to show the target.
#pragma once

#include <string>

#include "app/platform/controls.h"
#include "app/ui/kit/theme.h"

namespace druvo::ui::reveal {

// An 18 × 18 borderless button at (x, y) with the folder symbol (13 × 13, `text_secondary`),
// sending `command` with `tag`; nullptr when the symbol is unavailable.
platform::Button* reveal_button(platform::View* parent, double x, double y, const std::string& command, int tag,
                                const Theme& theme);

}  // namespace druvo::ui::reveal
