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

  targets_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    targets_[i] = std::make_unique<Target>();
    targets_[i]->use_content = flag(content, i);
  }
}

WalkQueue::Target& WalkQueue::state(std::size_t target) { return *targets_[target]; }

std::size_t WalkQueue::add(bool content) {
  std::size_t t = targets_.size();
  targets_.push_back(std::make_unique<Target>());
  targets_.back()->use_content = content;
  order_.push_back(t);
  return t;
}

std::optional<WalkQueue::Next> WalkQueue::next(const RootOf& root_of) {
  for (std::size_t t : active_) {
    Target& target = state(t);
    auto& stack = target.pending;
    if (!stack.empty()) {
      Next n{t, std::move(stack.back().dir), false, target.device, std::move(stack.back().parent)};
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
  state(t).outstanding = 1;
  active_.push_back(t);
  ++in_flight_;
  return Next{t, root_of(t), true, std::nullopt};
}

bool WalkQueue::has_work() const {
  if (!order_.empty()) return true;
  return std::any_of(active_.begin(), active_.end(), [&](std::size_t t) { return !targets_[t]->pending.empty(); });
}

WalkQueue::Committed WalkQueue::commit(std::size_t target, Found found) {
  --in_flight_;
  Target& t = state(target);
  t.bytes = sat_add(t.bytes, found.bytes);
  if (!found.linked.empty()) t.bytes = sat_add(t.bytes, t.links.add(found.linked));
  keep_newest(t.modified, found.modified);
  keep_newest(t.content_modified, found.content_modified);
  if (found.failed) t.failed = true;
  if (found.repository && !t.repository) t.repository = std::move(found.repository);
  // The first reading of a target is its root's: every other folder is found by reading one.
  if (!t.device) t.device = found.device;

  Committed c;
  c.fresh = found.subdirs.size();
  t.outstanding += c.fresh;
  t.outstanding -= 1;
  for (auto& dir : found.subdirs) t.pending.push_back(Target::Pending{std::move(dir), found.held});
  if (t.outstanding == 0) {
    active_.erase(std::remove(active_.begin(), active_.end(), target), active_.end());
    c.finished = true;
  }
  return c;
}

WalkTally WalkQueue::tally(std::size_t target) const {
  const Target& t = *targets_[target];
  return WalkTally{t.bytes, t.failed, t.use_content ? t.content_modified : t.modified,
                   t.failed ? 0 : t.links.shared(), t.repository};
}

WalkTally WalkQueue::release(std::size_t target) {
  WalkTally out = tally(target);
  targets_[target].reset();
  return out;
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

void Walk::run(const std::vector<std::filesystem::path>& roots, const Publish& publish,
               const std::atomic<bool>* stop) {
  // A worker that stops commits what it read first, so one still waiting for work is woken by
  // that commit and stops in turn.
  while (!(stop && stop->load(std::memory_order_relaxed))) {
    auto work = take(roots);
    if (!work) break;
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
