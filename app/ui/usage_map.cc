/*
 * Shows no map: each call returns nullptr and leaves the page untouched.
 */
#include "app/ui/usage_map.h"

namespace druvo::ui::usage_map {

MapView* draw_column(QWidget*, platform::Rect, const app::AppState&, const Theme&) { return nullptr; }

}  // namespace druvo::ui::usage_map
