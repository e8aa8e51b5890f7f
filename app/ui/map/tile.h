// The tiles of the usage map and the clean plate: entries (what a tile stands for), patches (an
// entry or a handful of small ones laid out by the treemap) and the crust tile view that draws
// one patch in its state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/view.h"
#include "core/scanner.h"

namespace druvo::ui::tile {

using platform::Rect;
using platform::Rgb;

// The colour of a group's tiles and swatches, the same in both palettes.
Rgb group_colour(ArtifactGroup group);

// One input of the layout.
struct Entry {
  std::string name;
  std::string detail;  // the target's path as shown; may be empty
  std::uint64_t size = 0;
  Rgb colour;
  std::optional<ArtifactGroup> group;  // the smallest of one group share a tile
};

// One tile.
struct Patch {
  std::vector<std::size_t> indices;  // the entries, in layout order
  std::string name;
  std::string detail;  // empty for a patch of several entries
  Rect rect;
  std::uint64_t bytes = 0;
  Rgb colour;          // that of its first entry
  bool more = false;   // stands for more targets than it lists (the clean plate's gathered patch)
  std::optional<ArtifactGroup> group;  // a patch of several entries: their group, when they have one
};

// The patches of the entries laid out in a width × height rectangle: one per treemap cell, in
// cell order; a cell of several entries (the smallest of one group) is named "{n} smaller
// targets · {group}".
std::vector<Patch> patches(const std::vector<Entry>& entries, double width, double height);

// Tile states: 0 full strength, 1 being removed, 2 removed, 3 partly removed, 4 could not be
// removed, 5 left in place, 6 dimmed (not selected, or all gone behind a gathered patch).
enum class State : int { Full = 0, Removing = 1, Removed = 2, Partial = 3, Failed = 4, Left = 5, Dim = 6 };

// The alpha a tile shows in a state.
double alpha_for(State state);

// A crust tile (DRUVOCrustTile): one patch painted as a slab of crust in its group's colour,
// transparent to clicks so the map or plate under it receives them.
class TileView : public platform::View {
 public:
  TileView(platform::View* parent, Rect frame, Rgb colour, State state, bool dark);

  State state() const { return state_; }
  // Stores the state and redraws; the caller animates the alpha.
  void set_state(State state);
  Rgb colour() const { return colour_; }

 protected:
  void draw(platform::Canvas& canvas) override;

 private:
  Rgb colour_;
  State state_;
  bool dark_;
};

// The tile view of a patch: frame = the patch's rectangle with sides of at least 0.5, alpha by
// state.
TileView* tile_view(platform::View* parent, const Patch& patch, State state, bool dark);

}  // namespace druvo::ui::tile
