// The squarified treemap that lays out the usage map and the clean plate: entries sized by their
// bytes, largest first, in rectangles whose sides stay as close to square as the sizes allow.
// A frame holds a limited number of tiles; the smallest entries beyond that share one cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/platform/geometry.h"

namespace druvo::ui::treemap {

using platform::Rect;

// Points kept free on every side of the frame.
inline constexpr double INSET = 7;
// Tiles a frame holds: one per 4200 square points of its inner area, 3 to 40.
inline constexpr double AREA_PER_TILE = 4200;
inline constexpr std::size_t MIN_TILES = 3;
inline constexpr std::size_t MAX_TILES = 40;

// One laid-out rectangle.
struct Cell {
  std::vector<std::size_t> indices;  // the entries it stands for, in layout order
  Rect rect;                         // in the frame's coordinates, inset included
  std::uint64_t bytes = 0;           // saturating sum of its entries' sizes
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The tile budget of a width × height frame.
std::size_t budget(double width, double height);

// Lays out entries of these sizes in a width × height frame. Entries go largest first (equal
// sizes keep their order); when there are more than the budget allows, the smallest share one
// cell per kind (`kinds[i]` is entry i's; none given: one kind), and cells are laid out largest
// first. An entry of 0 bytes still weighs 1. Cells that find no room get an empty rectangle at
// the remaining area's origin; a frame too small for any layout gives every cell (0, 0, 0, 0).
std::vector<Cell> cells(const std::vector<std::uint64_t>& sizes, double width, double height,
                        const std::vector<int>& kinds = {});

}  // namespace druvo::ui::treemap
