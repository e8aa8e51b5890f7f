// Which folders with a well-known artifact name are really regenerable output. A folder called
// "build" may be hand-written, so each name needs the tool's own evidence beside or inside it.
// Every rule only looks: nothing is created, changed or removed, and what cannot be read counts
// as absent.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include <fcntl.h>

#include "core/scanner.h"

namespace druvo {

struct ArtifactName {
  std::string_view name;
  TargetKind kind;
};

// The folder names the discovery walk looks for, in their fixed order, each with its kind. A
// "target" that is not Cargo's but a JVM build tool's is reported as `Build` (see `confirmed_kind`).
inline constexpr std::array<ArtifactName, 41> ARTIFACT_DIRS = {{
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
    {"artifacts", TargetKind::Build},   {"bin", TargetKind::Build},
    {"obj", TargetKind::Build},         {"dist-newstyle", TargetKind::Build},
    {".stack-work", TargetKind::Build}, {"_build", TargetKind::Build},
    {"deps", TargetKind::Build},        {".elixir_ls", TargetKind::Build},
    {".venv", TargetKind::Build},       {"venv", TargetKind::Build},
    {"env", TargetKind::Build},         {".terraform", TargetKind::Build},
    {"elm-stuff", TargetKind::Build},   {".godot", TargetKind::Build},
    {"clangd", TargetKind::Build},      {".ccls-cache", TargetKind::Build},
    {".metals", TargetKind::Build},     {".bloop", TargetKind::Build},
    {".bsp", TargetKind::Build},
}};

// The hidden folder a language server keeps its project index in ("clangd" inside it). The walk
// only looks for that index inside it and never walks it: a project's ".cache" holds whatever
// its tools put there.
inline constexpr std::string_view PROJECT_CACHE_DIR = ".cache";

static_assert([] {
  for (const ArtifactName& a : ARTIFACT_DIRS)
    if (a.name.empty()) return false;
  return true;
}(), "every ARTIFACT_DIRS row has a name");

// The walk type that stands for build output recognised by the tool's evidence rather than by
// a name of ARTIFACT_DIRS alone: a configured CMake or Meson build folder of any name, and a
// Maven or sbt "target". Present in the walk types exactly when build output is scanned.
inline constexpr std::string_view ANY_BUILD_TYPE = "*build";

// The kind of an artifact folder name (exact, case-sensitive), or nothing for other names.
std::optional<TargetKind> artifact_kind(std::string_view name);

namespace rules {

// The kind of `dir`, whose last component reads `name`, when it is regenerable output of the tool
// its name belongs to; nothing for names outside ARTIFACT_DIRS and for the file-system root.
// `parent_fd`, when not AT_FDCWD, is an open descriptor of `dir`'s parent folder (as the walk that
// listed it holds it): the files beside `dir` are then asked for by name relative to it.
std::optional<TargetKind> confirmed_kind(const std::filesystem::path& dir, std::string_view name,
                                         int parent_fd = AT_FDCWD);
// Whether `confirmed_kind` finds a kind.
bool is_dev_artifact(const std::filesystem::path& dir, std::string_view name);

// Whether `name` is one a Python environment is confirmed under (".venv", "venv", "env").
bool is_python_env_name(std::string_view name);

// The walk type that switches a confirmed artifact on: its name, or ANY_BUILD_TYPE where its kind
// is not the one its name has in ARTIFACT_DIRS.
std::string_view walk_type(std::string_view name, TargetKind kind);

// What a folder's own listing says about it: a configured CMake build folder holds
// "CMakeCache.txt", a Meson one "meson-private/coredata.dat", whatever the folder is called. A
// folder that also holds the project's own "CMakeLists.txt" or "meson.build" is an in-source
// build, the project itself, and never counts. Fed each entry while the folder is listed, so a
// folder without these names costs nothing beyond its listing.
class BuildFolderEvidence {
 public:
  // `type` is the entry's d_type; an unknown type costs a stat (never following a link) only for
  // the few names that matter.
  void note(int dir_fd, const char* name, unsigned char type);
  // Whether the listed folder (open as `dir_fd`) is a configured build folder.
  bool confirms(int dir_fd) const;

 private:
  bool cmake_cache_ = false;
  bool meson_private_ = false;
  bool project_sources_ = false;
};

// Whether `parent` holds a regular file (links followed) whose name ends in one of `suffixes`
// and has more before it.
bool has_file_ending(const std::filesystem::path& parent, std::initializer_list<std::string_view> suffixes);

// Whether the first of `names` that is a regular file inside `parent` (links followed) exists.
bool has_any(const std::filesystem::path& parent, std::initializer_list<std::string_view> names);

// Whether `parent` holds a real folder (not a link) whose extension is exactly "xcodeproj".
bool has_xcodeproj(const std::filesystem::path& parent);

// Whether `dir` holds a CACHEDIR.TAG that starts with the cache-directory signature, followed by
// nothing, a line feed, or a carriage return and line feed within its first 80 bytes.
bool has_cache_tag(const std::filesystem::path& dir);

}  // namespace rules
}  // namespace druvo
