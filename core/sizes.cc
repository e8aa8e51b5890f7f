#include "core/sizes.h"

namespace druvo {

// The measuring walk arrives with the measurement module; until then nothing is measured, so
// every target stays at 0 bytes and counts as unmeasured.
VerifiedTimes scan_sizes(std::vector<TargetDir>&, Priority) { return {}; }

std::pair<std::uint64_t, std::optional<Timestamp>> measure_dir_with_modified(const std::filesystem::path&) {
  return {0, std::nullopt};
}

}  // namespace druvo
