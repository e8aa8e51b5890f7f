#include "app/pending_core.h"

#include <sys/statvfs.h>

#include <atomic>
#include <thread>

#include "app/path_parts.h"
#include "core/saturating.h"
#include "core/sizes.h"

namespace druvo::app::pending {

std::optional<std::pair<std::uint64_t, std::uint64_t>> disk_space(const std::filesystem::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  return std::pair{sat_mul(st.f_bavail, st.f_frsize), sat_mul(st.f_blocks, st.f_frsize)};
}

void size_targets(const std::vector<TargetDir>& targets, Priority priority, const SizeCallback& callback) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    apply_priority(priority);
    for (std::size_t i = next++; i < targets.size(); i = next++) {
      auto [bytes, time] = measure_dir_with_modified(targets[i].path);
      callback(i, bytes, time);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
}

std::optional<Reclaim> Reclaim::measure(const std::vector<TargetDir>& targets) {
  if (targets.empty()) return std::nullopt;
  Reclaim r;
  for (const TargetDir& t : targets) {
    r.paths.push_back(t.path);
    r.exclusive.push_back(t.size);
  }
  return r;
}

bool Reclaim::covers(const std::vector<TargetDir>& targets) const {
  for (const TargetDir& t : targets)
    for (const auto& p : paths)
      if (same_path(t.path, p)) return true;
  return false;
}

std::uint64_t Reclaim::bytes(const std::vector<TargetDir>& targets,
                             const std::function<bool(std::size_t, const TargetDir&)>& accept) const {
  std::uint64_t total = 0;
  std::vector<bool> chosen(paths.size(), false);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (!accept(i, targets[i])) continue;
    std::size_t k = 0;
    while (k < paths.size() && !same_path(paths[k], targets[i].path)) ++k;
    if (k < paths.size())
      chosen[k] = true;
    else
      total = sat_add(total, targets[i].size);
  }
  for (std::size_t k = 0; k < paths.size(); ++k)
    if (chosen[k]) total = sat_add(total, exclusive[k]);
  return total;
}

namespace cache {
void flush() {}
}  // namespace cache

}  // namespace druvo::app::pending
