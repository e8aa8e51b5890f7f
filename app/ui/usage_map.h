// The window's right column on the scan page: the map of what the targets take, its key and its
// caption. The scan view calls `draw_column` for the column's frame; the map view it returns (if
// any) is kept in the live scan record and told about selection changes.
#pragma once

#include "app/platform/view.h"
#include "app/selection.h"
#include "app/state.h"
#include "app/ui/theme.h"

namespace druvo::ui::usage_map {

// The map view (class DRUVOUsageMap): restyles its tiles when the selection changes.
class MapView : public platform::View {
 public:
  using platform::View::View;
  virtual void sync(const app::IndexSet& selected) { (void)selected; }
};

// Draws the usage map column into `page` for the map's frame (the key above it, the caption
// under it); returns the map view, or nullptr when none is shown.
MapView* draw_column(QWidget* page, platform::Rect frame, const app::AppState& state, const Theme& theme);

}  // namespace druvo::ui::usage_map
