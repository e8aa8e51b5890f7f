// How the physical bytes of a list of targets split between the targets: bytes only one target
// occupies, and bytes several targets share (clones). Computed from extents, kept by the
// measurement cache.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace druvo {

struct Attribution {
  // Per target, in list order: bytes only that target occupies (plus bytes whose extents could
  // not be read).
  std::vector<std::uint64_t> exclusive;
  // For each set of two or more targets (positions in ascending order): the bytes occupied by
  // exactly those targets. The order of the entries carries no meaning. A position at or past the
  // end of `exclusive` stands for names outside the list (hard links elsewhere): no selection
  // holds it, so such bytes are never counted as freed.
  std::vector<std::pair<std::vector<std::uint32_t>, std::uint64_t>> shared;

  // The bytes that removing the selected targets would free: their exclusive bytes plus every
  // shared entry whose members are all selected (a block still used by an unselected target is
  // not freed). Positions beyond the end of `selection` count as unselected. Saturates.
  std::uint64_t union_of(const std::vector<bool>& selection) const;

  // The bytes of `target` that are also in use outside the list (shared with a position past
  // the end), which removing it never frees whatever else is selected. Saturates.
  std::uint64_t outside_of(std::size_t target) const;

  friend bool operator==(const Attribution&, const Attribution&) = default;
};

}  // namespace druvo
