#include "core/overlap_guard.h"

#include <algorithm>

#include "core/nesting.h"

namespace druvo {

OverlapGuard::OverlapGuard(const std::vector<TargetDir>& targets) : attempted_(targets.size(), false) {
  std::vector<std::filesystem::path> roots;
  roots.reserve(targets.size());
  for (const TargetDir& t : targets) roots.push_back(t.path);
  parent_ = nearest_ancestors(roots);
  nested_ = std::any_of(parent_.begin(), parent_.end(), [](const auto& p) { return p.has_value(); });
}

bool OverlapGuard::encloses(std::size_t outer, std::size_t inner) const {
  for (auto p = parent_[inner]; p; p = parent_[*p])
    if (*p == outer) return true;
  return false;
}

bool OverlapGuard::overlaps(std::size_t a, std::size_t b) const { return encloses(a, b) || encloses(b, a); }

void OverlapGuard::enter(std::size_t i) {
  // A batch without nesting, the usual case, never waits.
  if (!nested_) return;
  std::unique_lock lock(mu_);
  // Only targets being removed are waited for, and their removals wait for nothing here, so
  // every wait ends.
  changed_.wait(lock, [&] {
    return std::none_of(busy_.begin(), busy_.end(), [&](std::size_t b) { return overlaps(i, b); });
  });
  busy_.push_back(i);
}

void OverlapGuard::leave(std::size_t i, bool attempted) {
  if (!nested_) return;
  {
    std::lock_guard lock(mu_);
    std::erase(busy_, i);
    attempted_[i] = attempted;
  }
  changed_.notify_all();
}

bool OverlapGuard::enclosing_attempted(std::size_t i) {
  if (!nested_) return false;
  std::lock_guard lock(mu_);
  for (auto p = parent_[i]; p; p = parent_[*p])
    if (attempted_[*p]) return true;
  return false;
}

}  // namespace druvo
