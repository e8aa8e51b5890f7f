#include "core/qos.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace druvo {

std::size_t workers_for(long processors) {
  if (processors <= 0) return 2;
  return static_cast<std::size_t>(std::clamp(processors / 2, 2L, 6L));
}

std::size_t workers() {
  // The processors this process may run on (its affinity mask), not the machine's total.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return workers_for(CPU_COUNT(&set));
  return workers_for(::sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace druvo
