// The settings page's brand header (badge, product name, version) and its footer (Back, Quit
// and its key hint).
#pragma once

#include <string>

#include "app/platform/view.h"
#include "app/ui/kit/theme.h"


namespace druvo::ui::settings_chrome {

// The badge's two characters.
inline constexpr const char* BRAND_MARK = "Dr";

// The header along the top of a page `page_height` high.
void draw_brand(platform::View* view, const Theme& theme, double page_height);

// The footer along the bottom: Back at the left, Quit and its key at the right.
void draw_footer(platform::View* view, const Theme& theme);

// The key that quits, as the desktop writes it ("Ctrl+Q" here, "⌘Q" on a Mac).
std::string quit_key_hint();

}  // namespace druvo::ui::settings_chrome
