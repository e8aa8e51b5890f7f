// The capped list of a long group: at most seven rows visible, the rest scrolled inside the
// group's own list, with fading cues at the edges that still hide rows. Its scroll distance is
// kept per group across rebuilds (OFFSETS); a wheel turn toward an edge it already touches goes
// on to the page's scroll view.
#pragma once

#include <functional>
#include <string>

#include "app/platform/scroll.h"
#include "app/ui/kit/theme.h"

namespace druvo::ui::group_scroll {

// A group list across WIDTH from y = `bottom` to y = `top` in `parent`, with a document
// `content_height` high, scrolled to the distance remembered for `key`; registered in LIVE.
// `scrolled` runs after every change of the distance (a list that builds its rows as they come
// into view).
platform::ScrollView* capped(platform::View* parent, const std::string& key, const Theme& theme, double top, double bottom,
                             double content_height, std::function<void()> scrolled = {});

// Forgets every remembered group distance (opening or leaving settings).
void clear_offsets();
// The remembered distance of a group (0 when none).
double offset(const std::string& key);
// The group lists of the current tree that still exist.
std::size_t live_count();

}  // namespace druvo::ui::group_scroll
