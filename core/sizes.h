// Size measurement of targets: cached sizes where the cache still vouches for them, the parallel
// walk for the rest, and nested targets counted once (an enclosing target is published without
// the bytes of the targets inside it).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/guards.h"
#include "core/qos.h"
#include "core/scanner.h"
#include "core/timestamp.h"

namespace druvo {

// For each measured target, keyed by the text of its path (`path.native()`), the newest
// modification time found in its tree. Plain strings rather than `std::filesystem::path`: a scan
// of many targets keeps one entry per target, and a path keeps a parsed list of its components
// besides its text (several hundred bytes each). A lookup by a target's path converts it.
using VerifiedTimes = std::map<std::string, Timestamp>;

// Receives each target once: (index in the list, published size, newest time or nothing, bytes
// of the published size shared with outside or nothing, a folder in it holding a git repository
// or nothing). The fourth is what removing the target alone would not free: files that keep
// another name (a hard link) outside the target. Nothing for a target taken from the cache, which
// does not keep it. The fifth is the first folder the walk met with a `.git` entry: such a target
// must not be offered (a clone's local commits would go with it). A target holding a repository
// is never stored in the cache, so that it is walked, and found out, every time.
using SizeCallback = std::function<void(std::size_t, std::uint64_t, std::optional<Timestamp>,
                                        std::optional<std::uint64_t>, const std::optional<std::filesystem::path>&)>;

// Measures every target and reports it through `callback` as soon as its size is final: cached
// targets first, on the calling thread; walked targets from the workers, possibly several at
// once. A target's time is the newest modification time in its tree (for simulator devices, of
// its regular files), never later than now; a target whose tree could not be read completely has
// no time. Stores every walked measurement with a time in the cache. Returns when all targets
// have been reported, or, once `stop` is set, when the workers have finished the folders in their
// hands (the targets not settled by then are never reported).
void size_targets(const std::vector<TargetDir>& targets, Priority priority, const SizeCallback& callback,
                  const std::atomic<bool>* stop = nullptr);

// Measures every target, stores its published size, shared bytes and time, sorts the list by size (largest
// first, stable) and returns the times of the targets that have one. A target found to hold a git
// repository is taken out of the list (it is never offered) and added to `kept` when given.
VerifiedTimes scan_sizes(std::vector<TargetDir>& targets, Priority priority, std::vector<KeptDir>* kept = nullptr);

// Orders `targets` by size, largest first, equal sizes keeping their order, by moving each target
// once into its place: a list of many targets is never copied nor buffered beside itself.
void sort_by_size(std::vector<TargetDir>& targets);

// The allocated bytes of a directory tree and the newest modification time in it, measured on
// the calling thread (no time when part of the tree could not be read).
std::pair<std::uint64_t, std::optional<Timestamp>> measure_dir_with_modified(const std::filesystem::path& root);

}  // namespace druvo
