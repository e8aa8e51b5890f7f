/*
 * Answers two questions from the per-target and shared byte counts: what a selection frees, and
 * what a target can never free. Both scan every shared entry.
 */
#include "core/attribution.h"

#include "core/saturating.h"

namespace druvo {

std::uint64_t Attribution::union_of(const std::vector<bool>& selection) const {
  auto selected = [&](std::size_t pos) { return pos < selection.size() && selection[pos]; };
  std::uint64_t total = 0;
  for (std::size_t pos = 0; pos < exclusive.size(); ++pos)
    if (selected(pos)) total = sat_add(total, exclusive[pos]);
  for (const auto& [members, bytes] : shared) {
    // An empty set would otherwise pass as fully selected and add its bytes.
    bool all = !members.empty();
    for (std::uint32_t m : members) all = all && selected(m);
    if (all) total = sat_add(total, bytes);
  }
  return total;
}

std::uint64_t Attribution::outside_of(std::size_t target) const {
  if (target >= exclusive.size()) return 0;  // "outside" itself, or no such target
  std::uint64_t total = 0;
  for (const auto& [members, bytes] : shared) {
    // With two targets, {0, 2} counts for target 0 because position 2 is past the end; {0, 1} does
    // not.
    bool holds = false, elsewhere = false;
    for (std::uint32_t m : members) {
      holds = holds || m == target;
      elsewhere = elsewhere || m >= exclusive.size();
    }
    if (holds && elsewhere) total = sat_add(total, bytes);
  }
  return total;
}

}  // namespace druvo
