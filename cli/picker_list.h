// The list of the terminal picker (`druvo clean -i`): the targets of a scan grouped as the scan's
// table groups them, what the user ticked, folded and filtered, and where the cursor is. It knows
// nothing of a terminal: the screen draws its rows and the keys call its operations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/scanner.h"
#include "core/timestamp.h"

namespace druvo::cli {

// A row as shown: a group's heading, or one target (its index in the list's entries).
struct PickerRow {
  enum class Kind { Heading, Target };
  Kind kind = Kind::Heading;
  ArtifactGroup group = ArtifactGroup::Rust;
  std::size_t entry = 0;  // Target rows only

  friend bool operator==(const PickerRow&, const PickerRow&) = default;
};

class PickerList {
 public:
  struct Entry {
    TargetDir target;
    std::string name;    // as the scan's table shows it: the escaped path, a device's label first
    std::string folded;  // `name` lower-cased, for a filter without capitals
    bool measured = false;
    std::optional<Timestamp> verified;  // the newest time its measurement found
    bool ticked = false;
    bool gone = false;          // found to hold a repository: never shown, never ticked
    bool chosen_by_hand = false;  // ticked or unticked by the user: the old-target tick leaves it be
  };

  // The targets as discovery found them (sizes 0), ages counted against `now`.
  PickerList(std::vector<TargetDir> targets, Timestamp now);

  // --- measurement -------------------------------------------------------------------------
  // A target's measured size, newest time (none when its tree could not be read completely) and
  // bytes shared with outside. Its row keeps its place until `sort` (the list never moves under
  // a user who is moving through it).
  void measured(std::size_t entry, std::uint64_t size, std::optional<Timestamp> time, std::uint64_t shared);
  // A target that must not be offered after all: it leaves the list and the selection.
  void drop(std::size_t entry);
  // Orders the targets by size, largest first (measured before unmeasured, equal sizes by name);
  // the cursor stays on the row it was on.
  void sort();
  // Whether a size arrived since the last `sort`.
  bool unsorted() const { return unsorted_; }

  // --- rows and cursor ---------------------------------------------------------------------
  const std::vector<PickerRow>& rows() const { return rows_; }
  // The row under the cursor (0 when there are no rows).
  std::size_t cursor() const { return cursor_; }
  // Moves by `rows` (negative: up), stopping at either end.
  void move(std::ptrdiff_t rows);
  void first();
  void last();
  // The first target row (the cursor's place when the picker opens).
  void first_target();

  // --- ticking -----------------------------------------------------------------------------
  // Ticks or unticks the target under the cursor; on a heading, does what `toggle_group` does.
  void toggle();
  // Ticks every shown target of the cursor's group, or unticks them all when they all are.
  void toggle_group();
  // Ticks every target whose verified age is at least `max_age` now, and every target that
  // settles that old later on unless the user ticked or unticked it by then.
  void tick_old(Duration max_age, Timestamp now);

  // --- folding -----------------------------------------------------------------------------
  // Folds the cursor's group (the cursor goes to its heading) or unfolds it.
  void fold();
  void unfold();
  bool folded(ArtifactGroup group) const;

  // --- filter ------------------------------------------------------------------------------
  // Shows only targets whose name contains `text` (ignoring case when `text` has no capital
  // letter); an empty text shows all. The cursor stays on its row while that row is shown.
  void filter(std::string text);
  const std::string& filter() const { return filter_; }
  // Puts the cursor on the first shown target.
  void to_first_match() { first_target(); }

  // --- figures -----------------------------------------------------------------------------
  const Entry& entry(std::size_t i) const { return entries_[i]; }
  std::size_t size() const { return entries_.size(); }
  std::size_t measured_count() const { return measured_count_; }
  // The ticked targets, in the order shown.
  std::vector<std::size_t> ticked() const;
  std::size_t ticked_count() const;
  std::uint64_t ticked_bytes() const;
  // A group's targets that are offered (shown or filtered out), their bytes, and how many are ticked.
  struct GroupFigures {
    std::size_t targets = 0;
    std::uint64_t bytes = 0;
    std::size_t ticked = 0;
  };
  GroupFigures group(ArtifactGroup group) const;
  Timestamp now() const { return now_; }

 private:
  bool shown(const Entry& e) const;
  void tick(std::size_t entry, bool on);
  void tick_if_old(std::size_t entry);
  // Rebuilds the rows from the order, folds and filter, keeping the cursor on the same row when
  // it is still shown (else on the row now at its place).
  void rebuild();

  std::vector<Entry> entries_;
  std::vector<std::size_t> order_;  // entries, largest first once sorted
  std::vector<PickerRow> rows_;
  std::size_t cursor_ = 0;
  std::array<bool, ALL_GROUPS.size()> folded_{};
  std::string filter_;
  bool fold_case_ = true;
  bool unsorted_ = false;
  std::size_t measured_count_ = 0;
  std::optional<Duration> old_after_;  // armed by `tick_old`
  Timestamp now_;
};

}  // namespace druvo::cli
