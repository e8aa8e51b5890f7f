// How many folders the deleters may hold open at once. Each removal worker keeps a chain of open
// folders on its way down a tree; together they must stay well inside the process's limit on open
// descriptors (`ulimit -n`), or a deep target fails half-way with "Too many open files".
#pragma once

#include <cstddef>

namespace druvo {

// The plan for one batch of removals.
struct RemovalBudget {
  std::size_t workers = 1;        // at most the number asked for
  std::size_t dirs_per_worker = 1;  // `DeleteOptions::max_open_dirs` of each worker
};

// The most folders a deleter keeps open when descriptors are plentiful: beyond this, keeping more
// open saves nothing worth having.
inline constexpr std::size_t MAX_OPEN_DIRS_PER_WORKER = 48;

// Raises the soft limit on open descriptors to the hard limit (a failure leaves the limit as it
// was), then shares half of the descriptors still free among up to `workers`
// deleters. Fewer workers are planned when the limit is too low for each to hold a few.
RemovalBudget removal_budget(std::size_t workers);

// The same from given figures: the soft limit and the descriptors open now. Exposed for tests.
RemovalBudget removal_budget(std::size_t workers, std::size_t limit, std::size_t open_now);

}  // namespace druvo
