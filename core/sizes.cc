#include "core/sizes.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/cache.h"
#include "core/dir_reader.h"
#include "core/disk.h"
#include "core/mounts.h"
#include "core/nesting.h"
#include "core/walk.h"

namespace druvo {

namespace {

std::optional<Timestamp> not_after_now(std::optional<Timestamp> time) {
  if (time) time = std::min(*time, Timestamp::now());
  return time;
}

// What the workers share besides the walk: each part behind its own lock, and the locks are
// never held together nor across a call into the cache or the caller.
struct Publication {
  const std::vector<TargetDir>& targets;
  const SizeCallback& callback;
  std::mutex publisher_mutex;
  Publisher publisher;
  std::mutex times_mutex;
  std::vector<std::optional<Timestamp>> times;
  // The full walk's bytes shared with outside, under times_mutex; nothing for a cached target.
  std::vector<std::optional<std::uint64_t>> shared;
  // A folder holding a `.git` entry met by the walk, under times_mutex.
  std::vector<std::optional<std::filesystem::path>> repositories;

  Publication(const std::vector<TargetDir>& t, const std::vector<std::filesystem::path>& roots, const SizeCallback& cb)
      : targets(t), callback(cb), publisher(roots), times(t.size()), shared(t.size()), repositories(t.size()) {}

  std::vector<std::pair<std::size_t, std::uint64_t>> record(std::size_t target, std::uint64_t bytes,
                                                            std::optional<Timestamp> time,
                                                            std::optional<std::uint64_t> outside = std::nullopt,
                                                            std::optional<std::filesystem::path> repository = std::nullopt) {
    {
      std::lock_guard lock(times_mutex);
      times[target] = time;
      shared[target] = outside;
      repositories[target] = std::move(repository);
    }
    std::lock_guard lock(publisher_mutex);
    return publisher.record(target, bytes);
  }

  std::optional<Timestamp> time_of(std::size_t target) {
    std::lock_guard lock(times_mutex);
    return times[target];
  }

  // A target enclosing others is published without their bytes; its shared part is capped at
  // what is left (the nested targets' shared files are mostly among the bytes taken out).
  std::optional<std::uint64_t> shared_of(std::size_t target, std::uint64_t published) {
    std::lock_guard lock(times_mutex);
    if (!shared[target]) return std::nullopt;
    return std::min(*shared[target], published);
  }

  std::optional<std::filesystem::path> repository_of(std::size_t target) {
    std::lock_guard lock(times_mutex);
    return repositories[target];
  }

  // A walked target settled: record it and report whatever became final.
  void settled(std::size_t target, std::uint64_t bytes, std::optional<Timestamp> time, std::uint64_t outside,
               std::optional<std::filesystem::path> repository) {
    for (auto [j, size] : record(target, bytes, time, outside, std::move(repository))) {
      std::optional<Timestamp> t = not_after_now(time_of(j));
      std::optional<std::filesystem::path> held = repository_of(j);
      if (t && !held) cache::put_measurement(targets[j].path, targets[j].kind, size, *t);
      callback(j, size, t, shared_of(j, size), held);
    }
  }
};

// Runs `work` on up to `count` new threads and waits for them. When the system refuses every
// thread, the caller's thread does the work so that the measurement still completes.
void run_workers(std::size_t count, const std::function<void()>& work) {
  std::vector<std::thread> pool;
  for (std::size_t i = 0; i < count; ++i) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (pool.empty()) work();
  for (auto& t : pool) t.join();
}

}  // namespace

void size_targets(const std::vector<TargetDir>& targets, Priority priority, const SizeCallback& callback,
                  const std::atomic<bool>* stop) {
  if (targets.empty()) return;
  std::vector<std::filesystem::path> roots;
  roots.reserve(targets.size());
  for (const TargetDir& t : targets) roots.push_back(t.path);
  Publication publication(targets, roots, callback);

  std::vector<bool> skip(targets.size(), false), content(targets.size(), false);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    content[i] = targets[i].kind == TargetKind::Simulator;
    auto cached = cache::measurement_of(targets[i].path, targets[i].kind);
    if (!cached) continue;
    skip[i] = true;
    // Cached figures are reported as they were stored: not stored again, not clamped.
    for (auto [j, size] : publication.record(i, cached->first, cached->second))
      callback(j, size, publication.time_of(j), std::nullopt, publication.repository_of(j));
  }
  if (std::all_of(skip.begin(), skip.end(), [](bool s) { return s; })) return;

  Walk walk(roots, skip, content);
  Walk::Publish publish = [&](std::size_t v, std::uint64_t bytes, std::optional<Timestamp> time) {
    publication.settled(v, bytes, time, walk.shared(v), walk.repository(v));
  };
  run_workers(workers(), [&] {
    apply_priority(priority);
    walk.run(roots, publish, stop);
  });
}

VerifiedTimes scan_sizes(std::vector<TargetDir>& targets, Priority priority, std::vector<KeptDir>* kept) {
  std::mutex results_mutex;
  struct Result {
    std::uint64_t size = 0;
    std::optional<Timestamp> time;
    std::uint64_t shared = 0;
    std::optional<std::filesystem::path> repository;
  };
  std::vector<Result> results(targets.size());
  size_targets(targets, priority,
               [&](std::size_t i, std::uint64_t size, std::optional<Timestamp> time, std::optional<std::uint64_t> shared,
                   const std::optional<std::filesystem::path>& repository) {
    std::lock_guard lock(results_mutex);
    results[i] = {size, time, shared.value_or(0), repository};
  });

  // A target holding a repository leaves the list, in its order, before the rest is sorted.
  std::size_t left = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (results[i].repository) {
      if (kept)
        kept->push_back(KeptDir{std::move(targets[i].path), targets[i].kind, KeepReason::HoldsRepository,
                                results[i].repository->string()});
      continue;
    }
    if (left != i) {
      targets[left] = std::move(targets[i]);
      results[left] = std::move(results[i]);
    }
    ++left;
  }
  targets.resize(left);
  results.resize(left);

  VerifiedTimes verified;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    targets[i].size = results[i].size;
    targets[i].shared = results[i].shared;
    if (const auto& time = results[i].time) {
      targets[i].modified = *time;
      verified.insert_or_assign(targets[i].path.native(), *time);
    }
  }
  sort_by_size(targets);
  return verified;
}

void sort_by_size(std::vector<TargetDir>& targets) {
  // The order is worked out on indices (4 bytes each rather than a whole target), then the
  // permutation is applied cycle by cycle, each target moved once.
  std::vector<std::uint32_t> from(targets.size());
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(from.begin(), from.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return targets[a].size > targets[b].size; });
  for (std::size_t start = 0; start < from.size(); ++start) {
    if (from[start] == start) continue;
    TargetDir held = std::move(targets[start]);
    std::size_t at = start;
    while (from[at] != start) {
      std::size_t next = from[at];
      targets[at] = std::move(targets[next]);
      from[at] = static_cast<std::uint32_t>(at);  // settled
      at = next;
    }
    targets[at] = std::move(held);
    from[at] = static_cast<std::uint32_t>(at);
  }
}

std::pair<std::uint64_t, std::optional<Timestamp>> measure_dir_with_modified(const std::filesystem::path& root) {
  auto space = disk_space(root);
  auto cap = [&](std::uint64_t bytes) { return space ? std::min(bytes, space->total) : bytes; };
  std::vector<std::filesystem::path> stack = {root};
  std::uint64_t bytes = 0;
  std::optional<Timestamp> newest;
  SeenLinks links;
  const std::shared_ptr<const mounts::MountTable> table = mounts::system_table();
  bool at_root = true;
  while (!stack.empty()) {
    std::filesystem::path dir = std::move(stack.back());
    stack.pop_back();
    Found found = sizes::read_dir(dir, at_root, *table);
    at_root = false;
    if (found.failed) {
      auto [again, time] = dir_measurement_fallback(root);
      return {cap(again), not_after_now(time)};
    }
    keep_newest(newest, found.modified);
    bytes = sat_add(bytes, found.bytes);
    bytes = sat_add(bytes, links.add(found.linked));
    for (auto& sub : found.subdirs) stack.push_back(std::move(sub));
  }
  return {cap(bytes), not_after_now(newest)};
}

}  // namespace druvo
