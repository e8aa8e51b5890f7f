// Size measurement of targets, with nested targets counted once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/qos.h"
#include "core/scanner.h"
#include "core/timestamp.h"

namespace druvo {

// For each measured target, keyed by its path, the newest modification time found in its tree.
using VerifiedTimes = std::map<std::filesystem::path, Timestamp>;

// Measures every target, stores its published size and time, sorts the list by size (largest
// first, stable) and returns the times of the targets that have one.
VerifiedTimes scan_sizes(std::vector<TargetDir>& targets, Priority priority);

// The allocated bytes of a directory tree and the newest modification time in it.
std::pair<std::uint64_t, std::optional<Timestamp>> measure_dir_with_modified(const std::filesystem::path& root);

}  // namespace druvo
