// How many measurement workers run, and at which scheduling priority.
#pragma once

#include <cstddef>

namespace druvo {

// The quality-of-service level of a worker thread.
enum class Priority {
  Utility,     // user-initiated work that should not hog the machine
  Background,  // work nobody is waiting for
};

// Sets the calling thread's scheduling and I/O priority for `priority`. Failures are ignored.
void apply_priority(Priority priority);

// The number of measurement workers: half the processors available to the process, 2 to 6.
std::size_t workers();
// The same rule for a given processor count (0 or less: unknown, 2 workers).
std::size_t workers_for(long processors);

}  // namespace druvo
