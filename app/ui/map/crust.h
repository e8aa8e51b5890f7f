// The crust: the artwork of a tile (a baked-on slab in its group's colour) and of the steel it
// sits on, and the line that says how much of the volume is crust.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/drawing.h"
#include "app/ui/map/tile.h"

namespace druvo::ui::crust {

using platform::Canvas;
using platform::Rect;
using platform::Rgb;

// "{p} of the volume is crust", the crust's share of the volume's total bytes (capped at all of
// it): no decimal from 10 %, one from 1 %, two from 0.01 % (rounded correctly, an exact half to
// the even digit), "under 0.01%" below. "volume size unknown" without figures or with a total
// of 0. `volume` is (available, total).
std::string share_line(std::uint64_t crust_bytes, std::optional<std::pair<std::uint64_t, std::uint64_t>> volume);

// The percentage text alone ("12%", "4.2%", "0.35%", "under 0.01%"), for `part` of `whole`
// (whole above 0).
std::string percent(std::uint64_t part, std::uint64_t whole);

// One tile of crust filling `r`, in `colour`, marked for its state.
void paint_tile(Canvas& canvas, Rect r, Rgb colour, tile::State state, bool dark);

// The steel plate over `bounds`: brushed grain, machining rings, screws in the corners, and a
// recessed well under every rectangle of `wells`.
void paint_steel(Canvas& canvas, Rect bounds, const std::vector<Rect>& wells, bool dark);

}  // namespace druvo::ui::crust
