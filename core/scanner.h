// The record every stage passes around: one artifact directory, its kind and group, and the one
// size formatter of both programs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/dir_id.h"
#include "core/timestamp.h"

namespace druvo {

enum class ArtifactGroup : std::uint8_t {
  Rust = 0,
  NodeModules = 1,
  BuildOutput = 2,
  Caches = 3,
  Toolchains = 4,
  Simulators = 5,
};

// Every group in its fixed order; every per-group listing walks this.
inline constexpr std::array<ArtifactGroup, 6> ALL_GROUPS = {
    ArtifactGroup::Rust,       ArtifactGroup::NodeModules, ArtifactGroup::BuildOutput,
    ArtifactGroup::Caches,     ArtifactGroup::Toolchains,  ArtifactGroup::Simulators,
};

// The configuration key of a group ("rust", "node_modules", ...), compared byte for byte.
std::string_view key(ArtifactGroup group);

enum class TargetKind : std::uint8_t {
  Target = 0,
  NodeModules = 1,
  Build = 2,
  Cache = 3,
  Toolchain = 4,
  Simulator = 5,
  TmpTarget = 6,
};

// The kind's tag ("target", "node_modules", "build", "cache", "toolchain", "simulator",
// "tmp-target").
std::string_view tag(TargetKind kind);
// The group a kind belongs to; `Target` and `TmpTarget` are both `Rust`.
ArtifactGroup group(TargetKind kind);

struct TargetDir {
  std::filesystem::path path;  // as discovery built it, never canonicalised
  Timestamp modified;          // the epoch when unknown
  std::uint64_t size = 0;      // 0 until measured
  TargetKind kind = TargetKind::Target;
  // The folder discovery found at `path`; removal refuses whatever else sits there by then.
  DirId id;
  // Found under a scan root the user configured; only such a folder may be removed when another
  // user owns it.
  bool under_scan_root = false;
  // The part of `size` in files that also have a name (a hard link) outside the target, such as
  // a pnpm project's files linked from the package store: removing the target alone leaves their
  // blocks in use. 0 until measured, and when not known.
  std::uint64_t shared = 0;

  ArtifactGroup group() const { return druvo::group(kind); }

  friend bool operator==(const TargetDir&, const TargetDir&) = default;
};

// Base-1024 size text with one decimal: "0B", "1023B", "1.0K", "1024.0K", "16777216.0T".
std::string human_size(std::uint64_t bytes);

}  // namespace druvo
