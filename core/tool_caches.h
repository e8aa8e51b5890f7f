// The caches of model hubs, JVM resolvers, editors and Linux tool chains, and Poetry's
// environments: where each tool keeps them, moved where the tool's own environment variable says.
// Only places are computed here; discovery tests each one.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace druvo::tool_caches {

// The variables that move these caches, as the tools read them.
inline constexpr std::array<std::string_view, 11> VARIABLES = {
    "HF_HUB_CACHE",      "HF_HOME",        "TORCH_HOME",     "POETRY_CACHE_DIR", "POETRY_VIRTUALENVS_PATH",
    "PRE_COMMIT_HOME",   "COURSIER_CACHE", "KONAN_DATA_DIR", "BAZELISK_HOME",    "COREPACK_HOME",
    "ANDROID_USER_HOME",
};

// The values of VARIABLES that name a folder: absolute paths only, as a relative one would depend
// on the directory the program happens to start in.
using Env = std::map<std::string, std::filesystem::path, std::less<>>;

// VARIABLES read through `get` (std::getenv in the programs; a table in tests).
Env read_env(const std::function<const char*(const char*)>& get);

// The single cache folders, in their fixed order.
std::vector<std::filesystem::path> caches(const std::filesystem::path& home, const Env& env);

// The folders whose every subfolder is one product's cache of a JetBrains IDE.
std::vector<std::filesystem::path> jetbrains_folders(const std::filesystem::path& home);

// The folders Poetry keeps its environments in, one subfolder each.
std::vector<std::filesystem::path> poetry_env_folders(const std::filesystem::path& home, const Env& env);

// Whether a folder's name reads as Poetry names an environment: "<project>-<hash>-py<major>.<minor>".
bool is_poetry_env_name(std::string_view name);

// The project part of a Poetry environment's name ("app" of "app-Xy3_a1b2-py3.12").
std::string_view poetry_project(std::string_view env_name);

// What a cache or environment at `path` costs once removed, where it differs from a plain
// re-download: "re-downloads models", "re-indexes", "re-installs". Decided from the path text.
std::optional<std::string_view> regenerates(const std::filesystem::path& path);

// The display label of one of these places, decided from the path text as it lies by default.
std::optional<std::string> label(const std::filesystem::path& path);

}  // namespace druvo::tool_caches
