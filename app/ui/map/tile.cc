/*
 * Turns sized entries into coloured tiles on screen. patches hands sizes and groups to the treemap
 * in entry order, so the indices in each returned cell lead back to the entries that give a patch
 * its name and colour. tile_view then makes a TileView from one patch, and its draw passes colour
 * and state to the crust painter. State acts twice: it picks the opacity at construction and the
 * markings at every draw.
 */
#include "app/ui/map/tile.h"

#include <algorithm>

#include "app/ui/map/crust.h"
#include "app/ui/map/treemap.h"
#include "app/ui/text/done_text.h"

namespace druvo::ui::tile {

Rgb group_colour(ArtifactGroup group) {
  switch (group) {
    case ArtifactGroup::Rust: return Rgb::bytes(181, 82, 31);
    case ArtifactGroup::NodeModules: return Rgb::bytes(201, 154, 30);
    case ArtifactGroup::BuildOutput: return Rgb::bytes(63, 95, 176);
    case ArtifactGroup::Caches: return Rgb::bytes(63, 140, 134);
    case ArtifactGroup::Toolchains: return Rgb::bytes(154, 59, 52);
    case ArtifactGroup::Simulators: return Rgb::bytes(123, 91, 166);
  }
  // Reached only by a value outside the listed groups, which gets a neutral grey.
  return Rgb::bytes(128, 128, 128);
}

std::vector<Patch> patches(const std::vector<Entry>& entries, double width, double height) {
  std::vector<std::uint64_t> sizes;
  std::vector<int> kinds;
  sizes.reserve(entries.size());
  kinds.reserve(entries.size());
  for (const Entry& e : entries) {
    sizes.push_back(e.size);
    // Entries without a group count as one kind of their own, so the smallest of them gather
    // together too.
    kinds.push_back(e.group ? int(*e.group) : -1);
  }
  std::vector<Patch> out;
  for (treemap::Cell& cell : treemap::cells(sizes, width, height, kinds)) {
    Patch p;
    // Indices run largest first, so the biggest entry of a gathered cell lends the patch its
    // colour.
    const Entry& first = entries[cell.indices.front()];
    // A lone entry keeps its own name, and the patch's group stays unset even if the entry has
    // one.
    if (cell.indices.size() == 1) {
      p.name = first.name;
      p.detail = first.detail;
    } else {
      p.name = std::to_string(cell.indices.size()) + " smaller targets";
      p.group = first.group;
      // A cell gathers a single kind, so the first entry's group holds for the rest.
      if (first.group) p.name += " · " + done_text::row_text(*first.group);
    }
    p.colour = first.colour;
    p.rect = cell.rect;
    p.bytes = cell.bytes;
    p.indices = std::move(cell.indices);
    out.push_back(std::move(p));
  }
  return out;
}

double alpha_for(State state) {
  switch (state) {
    case State::Full:
    case State::Removing: return 1.0;
    case State::Dim: return 0.42;
    // Removed, partly removed, failed and left tiles share this alpha; only the painted markings
    // can tell them apart.
    default: return 0.6;
  }
}

TileView::TileView(platform::View* parent, Rect frame, Rgb colour, State state, bool dark)
    : View(parent, frame), colour_(colour), state_(state), dark_(dark) {
  set_name("DRUVOCrustTile");
  set_transparent_for_mouse(true);
  set_alpha(alpha_for(state));
}

void TileView::set_state(State state) {
  state_ = state;
  update();
}

void TileView::draw(platform::Canvas& canvas) {
  crust::paint_tile(canvas, bounds(), colour_, state_, dark_);
}

TileView* tile_view(platform::View* parent, const Patch& patch, State state, bool dark) {
  // A cell that found no room has zero sides; the view is widened to 0.5 while the patch keeps its
  // rectangle.
  Rect f{patch.rect.x, patch.rect.y, std::max(patch.rect.width, 0.5), std::max(patch.rect.height, 0.5)};
  auto* view = new TileView(parent, f, patch.colour, state, dark);
  view->show();
  return view;
}

}  // namespace druvo::ui::tile
