/*
 * Turns the artifact enums into their fixed texts, sorts kinds into groups and writes byte counts
 * as short text. The functions share no changing state, and each works from its argument alone.
 * TmpTarget has a tag of its own but falls into the Rust group.
 */
#include "core/scanner.h"

#include <cmath>
#include <cstdio>

namespace druvo {

std::string_view key(ArtifactGroup group) {
  switch (group) {
    case ArtifactGroup::Rust: return "rust";
    case ArtifactGroup::NodeModules: return "node_modules";
    case ArtifactGroup::BuildOutput: return "build_output";
    case ArtifactGroup::Caches: return "caches";
    case ArtifactGroup::Toolchains: return "toolchains";
    case ArtifactGroup::Simulators: return "simulators";
  }
  // Reached only by a value outside the enumeration, since the switch names each member.
  return "";
}

std::string_view tag(TargetKind kind) {
  switch (kind) {
    case TargetKind::Target: return "target";
    case TargetKind::NodeModules: return "node_modules";
    case TargetKind::Build: return "build";
    case TargetKind::Cache: return "cache";
    case TargetKind::Toolchain: return "toolchain";
    case TargetKind::Simulator: return "simulator";
    case TargetKind::TmpTarget: return "tmp-target";
  }
  return "";
}

ArtifactGroup group(TargetKind kind) {
  switch (kind) {
    case TargetKind::Target:
    case TargetKind::TmpTarget: return ArtifactGroup::Rust;
    case TargetKind::NodeModules: return ArtifactGroup::NodeModules;
    case TargetKind::Build: return ArtifactGroup::BuildOutput;
    case TargetKind::Cache: return ArtifactGroup::Caches;
    case TargetKind::Toolchain: return ArtifactGroup::Toolchains;
    case TargetKind::Simulator: return ArtifactGroup::Simulators;
  }
  return ArtifactGroup::Rust;
}

std::string human_size(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + "B";
  static constexpr char UNITS[] = {'K', 'M', 'G', 'T'};
  double x = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // 1048575 bytes give about 1023.999, below 1024, so the unit stays K and rounding then prints
  // 1024.0K. The stop at 3 keeps the index on T, however large the count.
  while (x >= 1024.0 && unit < 3) {
    x /= 1024.0;
    ++unit;
  }
  // printf rounds the exact binary value correctly, with exact halves going to the even digit
  // under the default rounding mode; dividing by powers of two is exact, so 1280 → "1.2K".
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f%c", x, UNITS[unit]);
  return buf;
}

}  // namespace druvo
