#include "core/fd_budget.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>

namespace druvo {

namespace {

// Besides the folders it holds, a deleter needs the root's parent, the child it has just opened
// before it closes the oldest folder, and a parent it re-opens on the way back up.
constexpr std::size_t EXTRA_PER_WORKER = 3;

void raise_soft_limit() {
  struct rlimit lim {};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
  struct rlimit raised = lim;
  raised.rlim_cur = lim.rlim_max;
  // An unlimited hard limit is not a value the kernel takes for the soft one; it stays as it was.
  (void)::setrlimit(RLIMIT_NOFILE, &raised);
}

std::size_t soft_limit() {
  struct rlimit lim {};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 256;  // the smallest default of any system
  return lim.rlim_cur == RLIM_INFINITY ? static_cast<std::size_t>(1) << 20 : static_cast<std::size_t>(lim.rlim_cur);
}

// The descriptors open in this process now, counted in /dev/fd; a generous guess when it cannot
// be listed.
std::size_t descriptors_open(std::size_t limit) {
  DIR* dir = ::opendir("/dev/fd");
  if (!dir) return std::min<std::size_t>(limit / 2, 64);
  std::size_t n = 0;
  while (const struct dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.') ++n;
  ::closedir(dir);
  return n > 0 ? n - 1 : 0;  // the listing's own descriptor
}

}  // namespace

RemovalBudget removal_budget(std::size_t workers, std::size_t limit, std::size_t open_now) {
  workers = std::max<std::size_t>(workers, 1);
  // Half of what is free goes to the deleters; the rest is left to everything else the process
  // does meanwhile (measuring what a failed removal left, a child process's pipes, threads).
  std::size_t spare = limit > open_now ? (limit - open_now) / 2 : 0;
  std::size_t fit = spare / (EXTRA_PER_WORKER + 1);  // workers that can each hold one folder
  RemovalBudget budget;
  budget.workers = std::clamp<std::size_t>(fit, 1, workers);
  std::size_t share = spare / budget.workers;
  budget.dirs_per_worker =
      std::clamp<std::size_t>(share > EXTRA_PER_WORKER ? share - EXTRA_PER_WORKER : 1, 1, MAX_OPEN_DIRS_PER_WORKER);
  return budget;
}

RemovalBudget removal_budget(std::size_t workers) {
  raise_soft_limit();
  std::size_t limit = soft_limit();
  return removal_budget(workers, limit, descriptors_open(limit));
}

}  // namespace druvo
