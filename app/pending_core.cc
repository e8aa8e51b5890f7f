/*
 * Measures directories on two threads, returning only after both finish because they use its
 * locals by reference.
 */
#include "app/pending_core.h"

#include <atomic>
#include <thread>

#include "core/sizes.h"

namespace druvo::app::pending {

void size_targets(const std::vector<TargetDir>& targets, Priority priority, const SizeCallback& callback) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    apply_priority(priority);
    // Each `next++` hands out an index once, so the threads never measure the same entry.
    for (std::size_t i = next++; i < targets.size(); i = next++) {
      auto [bytes, time] = measure_dir_with_modified(targets[i].path);
      callback(i, bytes, time);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
}

namespace cache {
void load() {}
void flush() {}
}  // namespace cache

}  // namespace druvo::app::pending
