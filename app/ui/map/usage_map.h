// The window's map of where the space goes (DRUVOUsageMap): one crust tile per large target on
// brushed steel, sized by its bytes and coloured by its group, with a key of the groups above and
// a caption line below. Ticked targets show at full strength, the others dimmed; a click ticks or
// unticks a target, hovering names it in the caption.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/logic/selection.h"
#include "app/logic/state.h"
#include "app/platform/view.h"
#include "app/ui/kit/theme.h"
#include "app/ui/map/tile.h"

namespace druvo::ui::usage_map {

// One entry per target, in target order: display name, path as shown, size once settled (else
// 0), group colour.
std::vector<tile::Entry> entries(const app::AppState& state);

// The state a map tile shows for a selection: full strength when every entry of the patch is
// ticked (or it has none), dimmed otherwise.
tile::State state_for(const tile::Patch& patch, const app::IndexSet& selected);

// The hover caption of a patch: "{name} · {size} · {detail}", or without the detail when it is
// empty.
std::string hover_caption(const tile::Patch& patch);

class MapView : public platform::View {
 public:
  MapView(platform::View* parent, platform::Rect frame, std::vector<tile::Patch> patches, std::string caption,
          platform::Label* caption_label, bool dark, const app::IndexSet& selected);

  // Restyles tiles after a selection change, fading those whose state changed.
  virtual void sync(const app::IndexSet& selected);
  // Hovering (or not) patch `index`: the caption names it, or goes back to the resting caption.
  void point_at(std::optional<std::size_t> index);
  // The first patch whose rectangle holds the point.
  std::optional<std::size_t> patch_at(platform::Point p) const;

  const std::vector<tile::Patch>& patches() const { return patches_; }
  const std::vector<tile::TileView*>& tiles() const { return tiles_; }
  const std::string& caption() const { return caption_; }

 protected:
  void draw(platform::Canvas& canvas) override;
  bool mouse_down(platform::Point p, const platform::Event& event) override;
  void mouse_moved(platform::Point p) override;
  void mouse_exited() override;

 private:
  void show_caption(const std::string& text);

  std::vector<tile::Patch> patches_;
  std::string caption_;
  platform::Label* caption_label_;
  std::vector<tile::TileView*> tiles_;
  std::optional<std::size_t> hovered_;
  bool dark_;
};

// The map view for `frame` in `parent`, writing its caption into `caption_label`.
MapView* usage_map(platform::View* parent, platform::Rect frame, const app::AppState& state, platform::Label* caption_label,
                   bool dark);

// One group of the key: its swatch's x and the row it sits on (0 the top row).
struct KeyEntry {
  ArtifactGroup group;
  double x;
  int row;
  double width;  // of the label
};
// Height of a further row of the key.
inline constexpr double KEY_ROW = 18;

// The key's places for `frame`: every group that has targets, in group order, on as many rows as
// the frame's width asks (a group is left out only when it cannot fit a row of its own).
std::vector<KeyEntry> key_layout(const app::AppState& state, platform::Rect frame);

// The key above `frame`: a swatch and label per group that has targets. Returns what is left of
// `frame` for the map under it: each row of the key past the first is taken off its top.
platform::Rect draw_key(platform::View* view, const app::AppState& state, platform::Rect frame, const Theme& theme);

// A caption as it fits `width` (monospaced, 11 points): whole when it fits, else without the
// clicking hint, else shortened in the middle.
std::string fitted_caption(const std::string& text, double width);

// The window's right column: the key above `frame`, the map in it and the caption under it.
// Returns the map view.
MapView* draw_column(platform::View* page, platform::Rect frame, const app::AppState& state, const Theme& theme);

}  // namespace druvo::ui::usage_map
