// The one record the application shows everything from, owned by the main thread and reached
// only through `with_state` / `with_state_ret`, plus the records a clean fills in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/logic/selection.h"
#include "core/config.h"
#include "core/reclaim.h"
#include "core/scanner.h"
#include "core/sizes.h"
#include "core/timestamp.h"

namespace druvo::app {

enum class Page : std::uint8_t { Scan = 0, Clean = 1, Done = 2, Settings = 3 };

// Where one row of a clean stands. The last four are final.
enum class ItemState : std::uint8_t {
  Waiting = 0,      // not yet claimed
  Removing = 1,     // a worker is removing it
  Removed = 2,      // gone; gave back its scanned size
  Partial = 3,      // failed part-way, some bytes given back
  Failed = 4,       // nothing given back
  LeftInPlace = 5,  // never started because the clean was stopped
};

bool is_final(ItemState s);

struct CleanItem {
  std::string name;        // display name, fixed when the clean starts
  std::size_t index = 0;   // index in `targets` when the clean started
  std::uint64_t size = 0;  // scanned size
  std::uint64_t freed = 0;
  ItemState state = ItemState::Waiting;
  std::string reason;  // why a `Partial` or `Failed` item is still there
  friend bool operator==(const CleanItem&, const CleanItem&) = default;
};

struct CleanProgress {
  std::vector<CleanItem> items;  // job order
  std::string current;           // name of the target a worker started most recently
  std::uint64_t freed = 0;       // saturating sum of the items' `freed`
  std::uint64_t removed = 0;     // items in state `Removed`
  std::uint64_t total = 0;       // number of items
  friend bool operator==(const CleanProgress&, const CleanProgress&) = default;
};

struct GroupSummary {
  std::uint64_t count = 0;  // targets of the group removed whole
  std::uint64_t bytes = 0;  // their scanned sizes, saturating
  ArtifactGroup group = ArtifactGroup::Rust;
  friend bool operator==(const GroupSummary&, const GroupSummary&) = default;
};

struct DoneSummary {
  std::vector<GroupSummary> groups;  // in the order each group first had a target removed whole
  Duration elapsed;
  std::uint64_t gained = 0;       // rise of the volume's available space, 0 if it fell
  std::uint64_t free_before = 0;  // 0 when unknown
  std::uint64_t free_after = 0;   // equal to `free_before` when it could not be read
  std::uint64_t capacity = 0;
  std::uint64_t left_count = 0;  // targets of the scan not selected for this clean
  std::uint64_t left_bytes = 0;
  std::uint64_t failed = 0;  // items ending `Partial` or `Failed`
  friend bool operator==(const DoneSummary&, const DoneSummary&) = default;
};

struct AppState {
  Config config;
  std::vector<TargetDir> targets;  // indices into this list are what every set and tag means
  IndexSet settled;                // sizes final for this scan
  IndexSet selected;               // ticked targets
  // Targets whose walk met a git repository inside: never ticked nor cleaned, and dropped with
  // the empty ones when sizing ends.
  IndexSet held;
  std::set<std::string> expanded;  // group keys unfolded in the popover
  std::optional<Reclaim> reclaim;  // device-level analysis of the current targets
  // The last measured bytes each target path shares with outside (hard links elsewhere), kept
  // across scans: a target the measurement cache vouches for is not walked and says nothing.
  std::map<std::filesystem::path, std::uint64_t> shared_known;
  std::optional<CleanProgress> clean;
  std::optional<CleanProgress> finished;
  std::optional<DoneSummary> done;
  Page page = Page::Scan;
  // Sizing ended while the pointer rested on the rows: they keep their order, so the row under
  // the pointer stays the one it was, until the pointer moves.
  bool order_pending = false;

  explicit AppState(Config c) : config(std::move(c)) {}

  // The path whose volume stands for the disk: the first scan root whose metadata can be read,
  // else the first target's path, else none.
  std::optional<std::filesystem::path> reference_path() const;
  // Available and total bytes of the reference path's volume.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> disk_stats() const;
  // Ends a scan's sizing: drops targets measured empty, orders the rest largest first and keeps
  // the selection on the same targets. With `keep_order` the rest keep their order for now and
  // `order_pending` says the ordering is still owed (a pointer rests on the rows).
  void finish_sizing(bool keep_order = false);
  // Whether every target of the group is settled; a group without targets counts as settled.
  bool group_settled(ArtifactGroup group) const;
  void reset_selection();
  // What cleaning every target, or the selection, would give back: the analysis' figure while it
  // covers the current targets, else the saturating sum of sizes.
  std::uint64_t total_size() const;
  std::uint64_t selected_size() const;
  // What the tray item shows: `total_size` without the targets the running or finished clean
  // has removed, so the total drops as soon as a clean ends.
  std::uint64_t total_left() const;
  // After the result was acknowledged: the removed targets count nothing more until the next
  // scan replaces the list.
  void forget_removed();
  // The same for any set of targets (indices beyond the list are ignored).
  std::uint64_t reclaimable(const IndexSet& which) const;
  // Sets the shared bytes of target `index` from a measurement, or from the last one known for
  // its path when the measurement had none.
  void note_shared(std::size_t index, std::optional<std::uint64_t> shared);
};

// The first scan root whose metadata can be read: none means nothing can be scanned.
std::optional<std::filesystem::path> first_readable_root(const std::vector<std::filesystem::path>& scan_dirs);

// The first scan root whose metadata can be read, else the first target's path, else the home
// folder when it can be read, else none.
std::optional<std::filesystem::path> reference_path_for(const std::vector<std::filesystem::path>& scan_dirs,
                                                        const std::vector<TargetDir>& targets);

// Available and total bytes of the volume holding `path`.
std::optional<std::pair<std::uint64_t, std::uint64_t>> volume_of(const std::filesystem::path& path);

// Puts the state into the main thread's slot, discarding any state that was there.
void install(AppState state);
// Removes the installed state; after it every borrow finds none (used to start tests afresh).
void uninstall();

namespace detail {
AppState* begin_borrow();  // null when no state is installed; stops the program when nested
void end_borrow();
}  // namespace detail

// Borrows the state exclusively and runs `op` on it; does nothing without a state. `op` must not
// borrow again or call anything that does (views, refreshes, timers): a nested borrow is a
// programming error and stops the program.
template <typename F>
void with_state(F&& op) {
  if (AppState* s = detail::begin_borrow()) {
    struct Release {
      ~Release() { detail::end_borrow(); }
    } release;
    op(*s);
  }
}

// The same, returning `op`'s result, or `when_absent` without a state.
template <typename R, typename F>
R with_state_ret(R when_absent, F&& op) {
  AppState* s = detail::begin_borrow();
  if (!s) return when_absent;
  struct Release {
    ~Release() { detail::end_borrow(); }
  } release;
  return op(*s);
}

}  // namespace druvo::app
