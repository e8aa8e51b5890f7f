// The status item: the glyph with its tint and, with "Show size in menu bar", the reclaimable
// total. On a tray the total is drawn under the glyph and shown in the tool tip.
#pragma once

#include <cstdint>

#include "app/platform/tray.h"

namespace druvo::ui::status {

// What the item shows, taken from the application state.
struct Shown {
  std::uint64_t total = 0;  // reclaimable bytes of all targets
  bool menu_bar_size = true;
  bool menu_bar_color = true;
};

// The title beside the glyph: " " and the total when it reaches 1 GiB and sizes are wanted,
// else empty.
std::string title_for(const Shown& shown);

// The item's tool tip where the panel shows only the glyph (a StatusNotifierItem host):
// "Druvo — 1.5 GB reclaimable" whenever the title shows a total, else empty (the plain "Druvo").
std::string summary_for(const Shown& shown);

// Brings the item up to date: a new glyph only when the tint level changed since the last one
// (ICON_BUCKET) or the item has none yet; the title every time.
void update_item(platform::StatusItem& item, const Shown& shown);

// Forgets the glyph level drawn last, so the next update draws again (a new status item).
void reset_icon_bucket();

}  // namespace druvo::ui::status
