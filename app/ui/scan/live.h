// The live records of the current view tree and the patches that update it in place. A record
// lives exactly as long as the tree it describes; a patch that cannot apply (another page, no
// record, a structure that would change) answers false and the caller rebuilds instead.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "app/logic/state.h"
#include "app/platform/scroll.h"
#include "app/platform/view.h"
#include "app/ui/kit/theme.h"
#include "app/ui/kit/zone.h"
#include "app/ui/scan/menu_rows.h"
#include "app/ui/scan/scan_model.h"

namespace druvo::ui {

class CheckBox;
class HoverRow;
namespace usage_map {
class MapView;
}

namespace live {

// One target row of the scan list; in a capped group list a row scrolled out of sight until now
// has no items yet (`view` null), only its index.
struct Row {
  HoverRow* view = nullptr;
  CheckBox* box = nullptr;
  platform::FillBox* bar = nullptr;   // the size bar under the name
  platform::Label* size = nullptr;    // the size figure
  platform::Label* meta = nullptr;    // kind and age, swapped for the path while hovered
  std::size_t index = 0;
};

// One group header of the scan list.
struct Group {
  platform::View* view = nullptr;
  // The group's own capped list when its rows do not all fit, whose rows are built as they
  // scroll into view.
  platform::ItemPtr<platform::ScrollView> list;
  CheckBox* box = nullptr;
  platform::Label* size = nullptr;
  ArtifactGroup group = ArtifactGroup::Rust;
};

struct Scan {
  platform::ItemPtr<platform::View> page;  // the tree's root: the record is void once it is gone
  std::vector<Row> rows;
  std::vector<Group> groups;
  Zone header;
  Zone verdict;
  Zone footer;
  platform::ItemPtr<platform::ScrollView> list;  // the page's list between header and footer
  scan_model::Model model;  // what the tree shows: a patch draws only what differs from it
  scan_model::Input input;  // the surface it was drawn for
  // The targets of the shown rows as last read, by row position: what a row built later (a group
  // list scrolled) draws its meta line and tool tip from without borrowing the state.
  std::vector<TargetDir> shown;
  usage_map::MapView* map = nullptr;
  Theme theme;
  double width = 380;  // WIDTH the rows were drawn with
};

// The clean page's record, filled by the clean view.
struct Clean {
  platform::ItemPtr<platform::View> page;
  std::vector<Zone> zones;  // the bands of the progress figures
  platform::View* path = nullptr;
  platform::View* plate = nullptr;
  struct Line {
    platform::View* view = nullptr;
    app::ItemState painted = app::ItemState::Waiting;
  };
  std::vector<Line> lines;
  Theme theme;
  // The clean view's own patch for new progress (figures, path, plate, changed lines); false
  // when the tree must be rebuilt.
  std::function<bool(Clean& record, const app::CleanProgress& progress)> patch;
  // Seconds the plate's tile lifts still need.
  std::function<double(const Clean& record)> lifts_left;
};

// Registers the record of the tree being built (called by the page builders).
void install_scan(Scan record);
void install_clean(Clean record);
// Forgets both records (a rebuild begins).
void drop();
// The live records, when the current tree has one.
Scan* scan();
Clean* clean();

// The scan page's one patch: the model is computed again from the state and only what differs
// from the one shown is drawn again (figures, bars, boxes, ages, group headers, bands). False when
// the page must be rebuilt instead: another page, rows that appear, vanish or move, or a footer
// that grows or shrinks. The sizes of `arrived` fade in.
bool scan_changed(const std::vector<std::size_t>& arrived = {});
// The running clean's newest progress (clean page).
bool progress_changed();
// Builds the rows of group `group` (a position in the record) that its capped list now shows
// and that have no items yet; nothing when `list` is not that group's list in the live record (a
// tree still being built).
void build_rows_in_view(std::size_t group, const platform::ScrollView* list);
// Whether the live scan record shows the rows and groups the state's model has (under the
// state's lock).
bool scan_matches(const app::AppState& state);
// Seconds the clean view's removal animations still need; 0 without a clean record.
double lifts_left();

}  // namespace live
}  // namespace druvo::ui
