// Which folders with a well-known artifact name are really regenerable output. A folder called
// "build" may be hand-written, so each name needs the tool's own evidence beside or inside it.
// Every rule only looks: nothing is created, changed or removed, and what cannot be read counts
// as absent.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/scanner.h"

namespace druvo {

struct ArtifactName {
  std::string_view name;
  TargetKind kind;
};

// The 23 folder names the discovery walk looks for, in their fixed order, each with its kind.
inline constexpr std::array<ArtifactName, 23> ARTIFACT_DIRS = {{
    {"target", TargetKind::Target},     {"node_modules", TargetKind::NodeModules},
    {".next", TargetKind::Build},       {"dist", TargetKind::Build},
    {"build", TargetKind::Build},       {".build", TargetKind::Build},
    {".gradle", TargetKind::Build},     {".turbo", TargetKind::Build},
    {".svelte-kit", TargetKind::Build}, {".parcel-cache", TargetKind::Build},
    {".nuxt", TargetKind::Build},       {".angular", TargetKind::Build},
    {".mypy_cache", TargetKind::Build}, {".pytest_cache", TargetKind::Build},
    {".ruff_cache", TargetKind::Build}, {".tox", TargetKind::Build},
    {".nox", TargetKind::Build},        {"zig-cache", TargetKind::Build},
    {".zig-cache", TargetKind::Build},  {"zig-out", TargetKind::Build},
    {".dart_tool", TargetKind::Build},  {"out", TargetKind::Build},
    {"artifacts", TargetKind::Build},
}};

// The kind of an artifact folder name (exact, case-sensitive), or nothing for other names.
std::optional<TargetKind> artifact_kind(std::string_view name);

namespace rules {

// Whether `dir`, whose last component reads `name`, is regenerable output of the tool its name
// belongs to. False for names outside ARTIFACT_DIRS and for the file-system root.
bool is_dev_artifact(const std::filesystem::path& dir, std::string_view name);

// Whether the first of `names` that is a regular file inside `parent` (links followed) exists.
bool has_any(const std::filesystem::path& parent, std::initializer_list<std::string_view> names);

// Whether `parent` holds a real folder (not a link) whose extension is exactly "xcodeproj".
bool has_xcodeproj(const std::filesystem::path& parent);

// Whether `dir` holds a CACHEDIR.TAG that starts with the cache-directory signature, followed by
// nothing, a line feed, or a carriage return and line feed within its first 80 bytes.
bool has_cache_tag(const std::filesystem::path& dir);

}  // namespace rules
}  // namespace druvo
