// What the clean plate shows for a progress: the state of each patch and how long the lifts still
// waiting will take. Pure: the plate view applies it.
#pragma once

#include <cstddef>
#include <vector>

#include "app/logic/state.h"
#include "app/ui/map/tile.h"

namespace druvo::ui::plate {

// The tile state of a patch from its items: dimmed when all are removed behind a gathered patch,
// removed when all are; full while any is queued; being removed while any is unfinished;
// otherwise the state of the first item not removed (partly, failed, left in place). Dimmed for a
// patch with no items; indices beyond the list count as absent.
tile::State patch_state(const tile::Patch& patch, const std::vector<app::CleanItem>& items);

// Seconds one lift takes (the glide to it and the lift itself) while `queued` tiles wait:
// the more are waiting, the faster, from 1 second down to half of it.
double lift_seconds(std::size_t queued);

// Seconds the waiting lifts need: one lift per queued tile, the queue shrinking by one each
// time, plus one second when a lift is playing now.
double lifts_left(std::size_t queued, bool playing);

}  // namespace druvo::ui::plate
