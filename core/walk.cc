#include "core/walk.h"

#include <algorithm>

#include "core/dir_reader.h"
#include "core/disk.h"
#include "core/nesting.h"
#include "core/saturating.h"

namespace druvo {

namespace {

bool flag(const std::vector<bool>& flags, std::size_t i) { return i < flags.size() && flags[i]; }

}  // namespace

WalkQueue::WalkQueue(const std::vector<std::filesystem::path>& roots, const std::vector<bool>& skip,
                     const std::vector<bool>& content) {
  std::size_t n = roots.size();
  std::vector<std::pair<std::size_t, std::size_t>> by_depth;  // (components, index)
  for (std::size_t i = 0; i < n; ++i) {
    if (!flag(skip, i)) by_depth.emplace_back(path_components(roots[i]).size(), i);
  }
  std::stable_sort(by_depth.begin(), by_depth.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [depth, i] : by_depth) order_.push_back(i);

  pending_.resize(n);
  outstanding_.assign(n, 0);
  bytes_.assign(n, 0);
  links_.resize(n);
  modified_.assign(n, std::nullopt);
  content_modified_.assign(n, std::nullopt);
  use_content_.resize(n);
  for (std::size_t i = 0; i < n; ++i) use_content_[i] = flag(content, i);
  failed_.assign(n, false);
  repository_.resize(n);
  device_.resize(n);
}

std::size_t WalkQueue::add(bool content) {
  std::size_t t = pending_.size();
  pending_.emplace_back();
  outstanding_.push_back(0);
  bytes_.push_back(0);
  links_.emplace_back();
  modified_.emplace_back();
  content_modified_.emplace_back();
  use_content_.push_back(content);
  failed_.push_back(false);
  repository_.emplace_back();
  device_.emplace_back();
  order_.push_back(t);
  return t;
}

std::optional<WalkQueue::Next> WalkQueue::next(const RootOf& root_of) {
  for (std::size_t t : active_) {
    auto& stack = pending_[t];
    if (!stack.empty()) {
      Next n{t, std::move(stack.back()), false, device_[t]};
      stack.pop_back();
      ++in_flight_;
      return n;
    }
  }
  if (order_.empty()) return std::nullopt;
  // Starting a target puts its root on its own stack, and no started target has a directory
  // waiting, so the root is what would be taken next: it is handed out at once.
  std::size_t t = order_.front();
  order_.pop_front();
  outstanding_[t] = 1;
  active_.push_back(t);
  ++in_flight_;
  return Next{t, root_of(t), true, std::nullopt};
}

bool WalkQueue::has_work() const {
  if (!order_.empty()) return true;
  return std::any_of(active_.begin(), active_.end(), [&](std::size_t t) { return !pending_[t].empty(); });
}

WalkQueue::Committed WalkQueue::commit(std::size_t target, Found found) {
  --in_flight_;
  bytes_[target] = sat_add(bytes_[target], found.bytes);
  if (!found.linked.empty()) bytes_[target] = sat_add(bytes_[target], links_[target].add(found.linked));
  keep_newest(modified_[target], found.modified);
  keep_newest(content_modified_[target], found.content_modified);
  if (found.failed) failed_[target] = true;
  if (found.repository && !repository_[target]) repository_[target] = std::move(found.repository);
  // The first reading of a target is its root's: every other folder is found by reading one.
  if (!device_[target]) device_[target] = found.device;

  Committed c;
  c.fresh = found.subdirs.size();
  outstanding_[target] += c.fresh;
  outstanding_[target] -= 1;
  auto& stack = pending_[target];
  for (auto& dir : found.subdirs) stack.push_back(std::move(dir));
  if (outstanding_[target] == 0) {
    active_.erase(std::remove(active_.begin(), active_.end(), target), active_.end());
    c.finished = true;
  }
  return c;
}

WalkTally WalkQueue::tally(std::size_t target) const {
  return WalkTally{bytes_[target], failed_[target],
                   use_content_[target] ? content_modified_[target] : modified_[target],
                   failed_[target] ? 0 : links_[target].shared(), repository_[target]};
}

std::pair<std::uint64_t, std::optional<Timestamp>> settle_figures(const std::filesystem::path& root,
                                                                  const WalkTally& tally) {
  return settle_figures(root, tally, disk_space(root));
}

std::pair<std::uint64_t, std::optional<Timestamp>> settle_figures(const std::filesystem::path& root,
                                                                  const WalkTally& tally,
                                                                  const std::optional<DiskSpace>& space) {
  // A failed directory leaves a hole in the tree, and more bytes than the volume holds means
  // something was counted wrongly: either way the whole tree is measured again, more slowly.
  if (tally.failed || (space && tally.bytes > space->total)) {
    auto [again, again_time] = dir_measurement_fallback(root);
    if (space) again = std::min(again, space->total);
    return {again, again_time};
  }
  return {tally.bytes, tally.time};
}

Walk::Walk(const std::vector<std::filesystem::path>& roots, const std::vector<bool>& skip,
           const std::vector<bool>& content)
    : queue_(roots, skip, content) {}

std::optional<std::pair<std::size_t, std::filesystem::path>> Walk::take(
    const std::vector<std::filesystem::path>& roots) {
  std::unique_lock lock(mutex_);
  WalkQueue::RootOf root_of = [&](std::size_t t) -> const std::filesystem::path& { return roots[t]; };
  for (;;) {
    if (std::optional<WalkQueue::Next> n = queue_.next(root_of)) return std::pair{n->target, std::move(n->dir)};
    if (queue_.idle()) {
      wake_.notify_all();
      return std::nullopt;
    }
    ++waiting_;
    wake_.wait(lock);
    --waiting_;
  }
}

std::vector<std::size_t> Walk::commit(std::size_t target, Found found) {
  std::lock_guard lock(mutex_);
  WalkQueue::Committed c = queue_.commit(target, std::move(found));
  if (!queue_.idle()) {
    for (std::uint64_t k = std::min<std::uint64_t>(waiting_, c.fresh); k > 0; --k) wake_.notify_one();
  } else {
    wake_.notify_all();
  }
  if (!c.finished) return {};
  return {target};
}

std::pair<std::uint64_t, std::optional<Timestamp>> Walk::settle(const std::filesystem::path& root,
                                                                 std::size_t target) {
  WalkTally tally;
  {
    std::lock_guard lock(mutex_);
    tally = queue_.tally(target);
  }
  return settle_figures(root, tally);
}

std::uint64_t Walk::shared(std::size_t target) {
  std::lock_guard lock(mutex_);
  return queue_.tally(target).shared;
}

std::optional<std::filesystem::path> Walk::repository(std::size_t target) {
  std::lock_guard lock(mutex_);
  return queue_.tally(target).repository;
}

void Walk::run(const std::vector<std::filesystem::path>& roots, const Publish& publish) {
  while (auto work = take(roots)) {
    auto& [target, dir] = *work;
    // Only a root may be reached through a symbolic link; a directory found below it that has
    // been swapped for a link since is not followed.
    bool is_root = dir.native() == roots[target].native();
    Found found = sizes::read_dir(dir, is_root, *mounts_);
    for (std::size_t done : commit(target, std::move(found))) {
      auto [bytes, time] = settle(roots[done], done);
      publish(done, bytes, time);
    }
  }
}

std::uint64_t Walk::waiting() {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace druvo
