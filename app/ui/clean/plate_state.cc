/*
 * Derives what a patch shows and how long lifts last from item states and queue lengths alone. The
 * checks in patch_state() run in order of precedence, and lifts_left() sums lift_seconds() over
 * the shrinking queue.
 */
#include "app/ui/clean/plate_state.h"

#include <algorithm>

namespace druvo::ui::plate {

using app::ItemState;

tile::State patch_state(const tile::Patch& patch, const std::vector<app::CleanItem>& items) {
  std::vector<ItemState> states;
  for (std::size_t i : patch.indices) {
    if (i < items.size()) states.push_back(items[i].state);
  }
  if (states.empty()) return tile::State::Dim;
  bool all_removed = std::all_of(states.begin(), states.end(), [](ItemState s) { return s == ItemState::Removed; });
  if (all_removed) return patch.more ? tile::State::Dim : tile::State::Removed;
  if (std::any_of(states.begin(), states.end(), [](ItemState s) { return s == ItemState::Waiting; })) {
    return tile::State::Full;
  }
  if (std::any_of(states.begin(), states.end(), [](ItemState s) { return !app::is_final(s); })) {
    return tile::State::Removing;
  }
  for (ItemState s : states) {
    // The cast needs Partial, Failed and LeftInPlace to have the same numbers as their tile::State
    // counterparts; reordering either enum breaks it.
    if (s != ItemState::Removed) return static_cast<tile::State>(static_cast<int>(s));
  }
  return tile::State::Removed;
}

double lift_seconds(std::size_t queued) {
  if (queued == 0) return 1;
  // Up to three waiting take a full second each, four take 0.75, six or more 0.5.
  return std::clamp(3.0 / double(queued), 0.5, 1.0);
}

double lifts_left(std::size_t queued, bool playing) {
  double total = playing ? 1 : 0;
  for (std::size_t k = 1; k <= queued; ++k) total += lift_seconds(k);
  return total;
}

}  // namespace druvo::ui::plate
