/*
 * Lists the folders where developer tools keep caches, and tells for a given folder what to call
 * it and what its loss costs. `read_env` builds the map of overriding variables that the listing
 * functions take; a variable in it replaces the default location, and without it some tools get
 * both a Linux and a macOS default. Labels and costs are worked out from the path text alone, so a
 * folder moved by a variable has them only if its new path still fits the patterns. The disk is
 * not consulted, so a listed folder need not exist.
 */
#include "core/tool_caches.h"

#include <utility>

namespace druvo::tool_caches {

namespace fs = std::filesystem;

namespace {

// The variable's folder, or `fallback` when it is not set.
fs::path moved(const Env& env, std::string_view variable, fs::path fallback) {
  auto it = env.find(variable);
  return it == env.end() ? std::move(fallback) : it->second;
}

bool is_set(const Env& env, std::string_view variable) {
  return env.find(variable) != env.end();
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.ends_with(suffix);
}

// Poetry's cache folder(s): the variable's, else the Linux one and the macOS one.
std::vector<fs::path> poetry_homes(const fs::path& home, const Env& env) {
  // The empty fallback goes unused, since the variable has just been found.
  if (is_set(env, "POETRY_CACHE_DIR")) return {moved(env, "POETRY_CACHE_DIR", {})};
  return {home / ".cache/pypoetry", home / "Library/Caches/pypoetry"};
}

// The labels of the single folders, by how their default path ends.
struct Label {
  std::string_view suffix;
  std::string_view text;
};
// Searched in order and the first match wins, so a suffix that ends with another entry's suffix
// must stand before it.
constexpr Label LABELS[] = {
    {"huggingface/hub", "Hugging Face models"},
    {".cache/torch/hub", "PyTorch hub"},
    {"pypoetry/cache", "Poetry cache"},
    {"pypoetry/artifacts", "Poetry artifacts"},
    {".cache/pre-commit", "pre-commit environments"},
    {".cache/coursier", "Coursier cache"},
    {"Library/Caches/Coursier", "Coursier cache"},
    {".ivy2/cache", "Ivy cache"},
    {".konan/cache", "Kotlin/Native cache"},
    {".cache/bazelisk", "Bazelisk downloads"},
    {"Library/Caches/bazelisk", "Bazelisk downloads"},
    {".cache/vscode-cpptools", "C/C++ extension headers"},
    {"Library/Caches/vscode-cpptools", "C/C++ extension headers"},
    {"node/corepack", "Corepack packages"},
    {".android/cache", "Android SDK downloads"},
};

// Whether `path`'s parent is a JetBrains caches folder (".cache/JetBrains", "Library/Caches/JetBrains").
bool in_jetbrains_folder(const fs::path& path) {
  // The leading slash in both suffixes makes the first folder name match whole, not as the tail of
  // a longer name.
  std::string parent = path.parent_path().native();
  return ends_with(parent, "/.cache/JetBrains") || ends_with(parent, "/Library/Caches/JetBrains");
}

}  // namespace

Env read_env(const std::function<const char*(const char*)>& get) {
  Env env;
  for (std::string_view name : VARIABLES) {
    // The copy supplies the terminating null that a string_view does not promise.
    const char* value = get(std::string(name).c_str());
    // Unset, empty and relative values are left out of the map, so the callers fall back to the
    // default for them.
    if (value != nullptr && value[0] == '/') env.emplace(std::string(name), fs::path(value));
  }
  return env;
}

// Some variables name the cache itself and others a parent: COURSIER_CACHE is used as it stands,
// while TORCH_HOME=/data/torch gives /data/torch/hub. Duplicates are kept if two variables name
// one folder.
std::vector<fs::path> caches(const fs::path& home, const Env& env) {
  std::vector<fs::path> out;
  // The hub folder alone: $HF_HOME also holds the user's access token.
  if (is_set(env, "HF_HUB_CACHE"))
    out.push_back(moved(env, "HF_HUB_CACHE", {}));
  else
    out.push_back(moved(env, "HF_HOME", home / ".cache/huggingface") / "hub");
  out.push_back(moved(env, "TORCH_HOME", home / ".cache/torch") / "hub");
  // Not "virtualenvs" beside them: those are environments, offered one by one.
  for (const fs::path& poetry : poetry_homes(home, env)) {
    out.push_back(poetry / "cache");
    out.push_back(poetry / "artifacts");
  }
  out.push_back(moved(env, "PRE_COMMIT_HOME", home / ".cache/pre-commit"));
  if (is_set(env, "COURSIER_CACHE")) {
    out.push_back(moved(env, "COURSIER_CACHE", {}));
  } else {
    out.push_back(home / ".cache/coursier");
    out.push_back(home / "Library/Caches/Coursier");
  }
  out.push_back(home / ".ivy2/cache");
  out.push_back(moved(env, "KONAN_DATA_DIR", home / ".konan") / "cache");
  if (is_set(env, "BAZELISK_HOME")) {
    out.push_back(moved(env, "BAZELISK_HOME", {}));
  } else {
    out.push_back(home / ".cache/bazelisk");
    out.push_back(home / "Library/Caches/bazelisk");
  }
  out.push_back(home / ".cache/vscode-cpptools");
  out.push_back(home / "Library/Caches/vscode-cpptools");
  out.push_back(moved(env, "COREPACK_HOME", home / ".cache/node/corepack"));
  out.push_back(moved(env, "ANDROID_USER_HOME", home / ".android") / "cache");
  return out;
}

std::vector<fs::path> jetbrains_folders(const fs::path& home) {
  return {home / ".cache/JetBrains", home / "Library/Caches/JetBrains"};
}

// The variable names the environments folder itself; "virtualenvs" is appended only to Poetry's
// cache folders.
std::vector<fs::path> poetry_env_folders(const fs::path& home, const Env& env) {
  if (is_set(env, "POETRY_VIRTUALENVS_PATH")) return {moved(env, "POETRY_VIRTUALENVS_PATH", {})};
  std::vector<fs::path> out;
  for (const fs::path& poetry : poetry_homes(home, env)) out.push_back(poetry / "virtualenvs");
  return out;
}

bool is_poetry_env_name(std::string_view name) {
  // "<project>-<hash>-py<major>.<minor>": the version, then the hash, then a project name.
  std::size_t py = name.rfind("-py");
  // In "my-app-Ab3_x9-py3.11" this is index 13. Refusing 0 also keeps `py - 1` below from wrapping
  // around.
  if (py == std::string_view::npos || py == 0) return false;
  std::string_view version = name.substr(py + 3);
  std::size_t dot = version.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == version.size()) return false;
  // Digits everywhere but at the first dot, so "3.11" passes and "3.11.1" does not.
  for (std::size_t i = 0; i < version.size(); ++i)
    if (i != dot && (version[i] < '0' || version[i] > '9')) return false;
  // The dash at index 6 in the example, with "my-app" before it and "Ab3_x9" after; neither may be
  // empty.
  std::size_t hash = name.rfind('-', py - 1);
  return hash != std::string_view::npos && hash > 0 && hash + 1 < py;
}

std::string_view poetry_project(std::string_view env_name) {
  if (!is_poetry_env_name(env_name)) return env_name;
  // The check above guarantees that both searches succeed. The result is a view into `env_name`
  // and lives no longer than its text.
  return env_name.substr(0, env_name.rfind('-', env_name.rfind("-py") - 1));
}

std::optional<std::string_view> regenerates(const fs::path& path) {
  std::string_view text = path.native();
  if (ends_with(text, "huggingface/hub")) return "re-downloads models";
  if (in_jetbrains_folder(path)) return "re-indexes";
  // Both the parent's name and the folder's own shape must fit, so other folders in "virtualenvs"
  // get no answer.
  if (path.parent_path().filename() == "virtualenvs" && is_poetry_env_name(path.filename().native()))
    return "re-installs";
  return std::nullopt;
}

std::optional<std::string> label(const fs::path& path) {
  std::string_view text = path.native();
  for (const Label& l : LABELS)
    if (ends_with(text, l.suffix)) return std::string(l.text);
  // A path written with a trailing slash has an empty file name and the JetBrains folder itself as
  // its parent; it gets no label.
  if (in_jetbrains_folder(path) && !path.filename().empty()) return path.filename().string() + " caches";
  return std::nullopt;
}

}  // namespace druvo::tool_caches
