// PENDING: stand-ins for core operations that are still being built (the application's streaming size run, the measurement cache's flush). Each is
// replaced by the core's own operation as soon as it lands; callers use exactly the core's
// signatures so that the swap is a change of include and namespace only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/qos.h"
#include "core/scanner.h"
#include "core/timestamp.h"

namespace druvo::app::pending {

using SizeCallback = std::function<void(std::size_t, std::uint64_t, std::optional<Timestamp>)>;
// Reports every target once through `callback`, possibly from several threads at once.
void size_targets(const std::vector<TargetDir>& targets, Priority priority, const SizeCallback& callback);

namespace cache {
void load();
void flush();
}

}  // namespace druvo::app::pending
