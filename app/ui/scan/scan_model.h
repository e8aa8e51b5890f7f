// What the scan page shows, as plain values: the three bands, the groups and the rows, computed in
// one pass from the state under its lock and the page's input, with no item or widget. The page
// is drawn from a model and patched by comparing two of them (`diff`): only what differs is
// painted again, and a new layout is needed only when the structure differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/selection.h"
#include "app/logic/state.h"
#include "app/ui/kit/header.h"
#include "app/ui/scan/menu_rows.h"
#include "app/ui/scan/scan_footer.h"
#include "app/ui/scan/scan_verdict.h"
#include "app/ui/text/empty_list.h"
#include "core/timestamp.h"

namespace druvo::ui::scan_model {

// The page's input besides the state: the surface, its room and the flags the bands read.
struct Input {
  bool in_window = false;
  std::optional<double> room;  // the height the popover may take on its screen
  bool scanning = false;
  bool discovering = false;
  bool window_visible = false;
  Timestamp now;
};

// The input for the surface being built now (layout scope, flags, clock).
Input current_input();

// One shown target: a few dozen bytes; its name lives once in the model's name list.
struct Row {
  std::size_t index = 0;      // into the state's targets
  std::uint64_t size = 0;     // 0 while unmeasured
  std::uint64_t shared = 0;   // bytes shared with folders outside (the meta line says so)
  std::int64_t age_days = 0;  // whole days since the last change, -1 in the future (the meta line)
  double fraction = 0;        // size against the largest measured size, for the bar
  bool measured = false;
  bool checked = false;
  friend bool operator==(const Row&, const Row&) = default;
};

// One group header and the run of rows under it.
struct Group {
  ArtifactGroup group = ArtifactGroup::Rust;
  std::size_t first = 0;   // its first row in `Model::rows`
  std::size_t count = 0;   // rows shown
  std::size_t total = 0;   // rows of the group, shown or not
  std::size_t old = 0;
  std::uint64_t bytes = 0;  // all rows, saturating
  bool mixed = false;       // kinds differ: rows name their kind
  bool settled = true;
  app::GroupTick box = app::GroupTick::Unticked;
  std::optional<bool> chevron_down;  // none in the window
  bool tick = false;                 // nothing old in this group while something is elsewhere
  friend bool operator==(const Group&, const Group&) = default;
};

struct Bands {
  ScanHeaderModel header;
  Verdict verdict;
  scan_footer::Model footer;
  friend bool operator==(const Bands&, const Bands&) = default;
};

// Display names of one target list, shared by every model drawn from that list.
using Names = std::shared_ptr<const std::vector<std::string>>;

struct Model {
  Bands bands;
  std::vector<Group> groups;
  std::vector<Row> rows;  // group by group, in display order
  Names names;
  empty_list::Kind said = empty_list::Kind::None;
  bool all_measured = true;
  std::uint64_t scale = 1;  // the largest measured size

  const std::string& name(const Row& row) const;
};

// The fold of the list: the window opens every group without a cap; the popover caps folded
// groups and opens those the user unfolded.
Fold fold(const app::AppState& state, bool in_window);

// The model of the state for `input`. Names are computed once per target list and shared.
Model compute(const app::AppState& state, const Input& input);

// The list's content height: 41 + 34 × min(shown rows, 7) per group, plus 4; without groups, the
// height of what the empty list says.
double list_height(const Model& model);

// What differs between two models of the same page.
struct Diff {
  // Groups or rows appeared, vanished, moved or the target list changed: the list needs a new
  // layout. The positions below are then empty.
  bool structure = false;
  bool header = false;
  bool verdict = false;
  bool footer = false;
  bool footer_height = false;        // the footer band grows or shrinks
  std::vector<std::size_t> groups;   // positions in `after.groups` whose header changed
  std::vector<std::size_t> rows;     // positions in `after.rows` whose look changed

  bool empty() const {
    return !structure && !header && !verdict && !footer && groups.empty() && rows.empty();
  }
};

Diff diff(const Model& before, const Model& after);

}  // namespace druvo::ui::scan_model
