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

Walk::Walk(const std::vector<std::filesystem::path>& roots, const std::vector<bool>& skip,
           const std::vector<bool>& content) {
  std::size_t n = roots.size();
  std::vector<std::pair<std::size_t, std::size_t>> by_depth;  // (components, index)
  for (std::size_t i = 0; i < n; ++i) {
    if (!flag(skip, i)) by_depth.emplace_back(path_components(roots[i]).size(), i);
  }
  std::stable_sort(by_depth.begin(), by_depth.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [depth, i] : by_depth) queue_.order.push_back(i);

  queue_.pending.resize(n);
  queue_.outstanding.assign(n, 0);
  queue_.bytes.assign(n, 0);
  queue_.links.resize(n);
  queue_.modified.assign(n, std::nullopt);
  queue_.content_modified.assign(n, std::nullopt);
  queue_.use_content.resize(n);
  for (std::size_t i = 0; i < n; ++i) queue_.use_content[i] = flag(content, i);
  queue_.failed.assign(n, false);
}

std::optional<std::pair<std::size_t, std::filesystem::path>> Walk::take(
    const std::vector<std::filesystem::path>& roots) {
  std::unique_lock lock(mutex_);
  Queue& q = queue_;
  for (;;) {
    for (std::size_t t : q.active) {
      auto& stack = q.pending[t];
      if (!stack.empty()) {
        std::filesystem::path dir = std::move(stack.back());
        stack.pop_back();
        ++q.in_flight;
        return std::pair{t, std::move(dir)};
      }
    }
    if (!q.order.empty()) {
      std::size_t t = q.order.front();
      q.order.pop_front();
      q.pending[t].push_back(roots[t]);
      q.outstanding[t] = 1;
      q.active.push_back(t);
      continue;
    }
    if (q.in_flight == 0) {
      wake_.notify_all();
      return std::nullopt;
    }
    ++q.waiting;
    wake_.wait(lock);
    --q.waiting;
  }
}

std::vector<std::size_t> Walk::commit(std::size_t target, Found found) {
  std::lock_guard lock(mutex_);
  Queue& q = queue_;
  --q.in_flight;
  q.bytes[target] = sat_add(q.bytes[target], found.bytes);
  if (!found.linked.empty()) q.bytes[target] = sat_add(q.bytes[target], q.links[target].add(found.linked));
  keep_newest(q.modified[target], found.modified);
  keep_newest(q.content_modified[target], found.content_modified);
  if (found.failed) q.failed[target] = true;

  std::size_t fresh = found.subdirs.size();
  q.outstanding[target] += fresh;
  q.outstanding[target] -= 1;
  auto& stack = q.pending[target];
  for (auto& dir : found.subdirs) stack.push_back(std::move(dir));

  if (q.in_flight != 0) {
    for (std::uint64_t k = std::min<std::uint64_t>(q.waiting, fresh); k > 0; --k) wake_.notify_one();
  } else {
    wake_.notify_all();
  }

  if (q.outstanding[target] != 0) return {};
  q.active.erase(std::remove(q.active.begin(), q.active.end(), target), q.active.end());
  return {target};
}

std::pair<std::uint64_t, std::optional<Timestamp>> Walk::settle(const std::filesystem::path& root,
                                                                 std::size_t target) {
  std::uint64_t bytes;
  bool failed;
  std::optional<Timestamp> time;
  {
    std::lock_guard lock(mutex_);
    bytes = queue_.bytes[target];
    failed = queue_.failed[target];
    time = queue_.use_content[target] ? queue_.content_modified[target] : queue_.modified[target];
  }
  auto space = disk_space(root);
  // A failed directory leaves a hole in the tree, and more bytes than the volume holds means
  // something was counted wrongly: either way the whole tree is measured again, more slowly.
  if (failed || (space && bytes > space->total)) {
    auto [again, again_time] = dir_measurement_fallback(root);
    if (space) again = std::min(again, space->total);
    return {again, again_time};
  }
  return {bytes, time};
}

std::uint64_t Walk::shared(std::size_t target) {
  std::lock_guard lock(mutex_);
  return queue_.failed[target] ? 0 : queue_.links[target].shared();
}

void Walk::run(const std::vector<std::filesystem::path>& roots, const Publish& publish) {
  while (auto work = take(roots)) {
    auto& [target, dir] = *work;
    // Only a root may be reached through a symbolic link; a directory found below it that has
    // been swapped for a link since is not followed.
    bool is_root = dir.native() == roots[target].native();
    Found found = sizes::read_dir(dir, is_root);
    for (std::size_t done : commit(target, std::move(found))) {
      auto [bytes, time] = settle(roots[done], done);
      publish(done, bytes, time);
    }
  }
}

std::uint64_t Walk::waiting() {
  std::lock_guard lock(mutex_);
  return queue_.waiting;
}

}  // namespace druvo
