/*
 * Runs tables of cases through the functions that compute cache places, Poetry environment names,
 * labels and removal costs. Homes such as "/h" need not exist, because paths are only built and
 * compared. The environment is a hand-made Env map, or a lambda in place of std::getenv for
 * read_env, so the variables of the machine running the tests change nothing.
 */
#include "core/tool_caches.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace druvo::tool_caches {
namespace {

namespace fs = std::filesystem;

// Compares whole paths and ignores order; the one check where order counts looks at front()
// instead.
bool holds(const std::vector<fs::path>& places, const fs::path& p) {
  return std::find(places.begin(), places.end(), p) != places.end();
}

TEST(ToolCaches, EachVariableMovesItsToolsPlace) {
  struct Case {
    const char* variable;
    const char* value;
    fs::path moved;     // where the tool keeps it then
    fs::path standard;  // where it no longer is looked for
  };
  const fs::path h = "/h";
  // Some values replace the folder itself ("/models" stays "/models"), others are a parent that
  // gets a subfolder ("/hf" becomes "/hf/hub"). POETRY_CACHE_DIR stands twice because it moves two
  // folders and displaces the default under .cache as well as the one under Library/Caches.
  const Case cases[] = {
      {"HF_HUB_CACHE", "/models", "/models", h / ".cache/huggingface/hub"},
      {"HF_HOME", "/hf", "/hf/hub", h / ".cache/huggingface/hub"},
      {"TORCH_HOME", "/t", "/t/hub", h / ".cache/torch/hub"},
      {"POETRY_CACHE_DIR", "/p", "/p/artifacts", h / ".cache/pypoetry/artifacts"},
      {"POETRY_CACHE_DIR", "/p", "/p/cache", h / "Library/Caches/pypoetry/cache"},
      {"PRE_COMMIT_HOME", "/pc", "/pc", h / ".cache/pre-commit"},
      {"COURSIER_CACHE", "/cs", "/cs", h / ".cache/coursier"},
      {"KONAN_DATA_DIR", "/k", "/k/cache", h / ".konan/cache"},
      {"BAZELISK_HOME", "/b", "/b", h / ".cache/bazelisk"},
      {"COREPACK_HOME", "/cp", "/cp", h / ".cache/node/corepack"},
      {"ANDROID_USER_HOME", "/a", "/a/cache", h / ".android/cache"},
  };
  for (const Case& c : cases) {
    // The control: without it, a misspelt standard path would let the last expectation pass for
    // the wrong reason.
    EXPECT_TRUE(holds(caches(h, {}), c.standard)) << c.variable;
    std::vector<fs::path> places = caches(h, Env{{c.variable, c.value}});
    EXPECT_TRUE(holds(places, c.moved)) << c.variable;
    EXPECT_FALSE(holds(places, c.standard)) << c.variable;
  }
  // The hub's own variable wins over the home of every Hugging Face folder.
  EXPECT_EQ(caches(h, Env{{"HF_HOME", "/hf"}, {"HF_HUB_CACHE", "/hub"}}).front(), fs::path("/hub"));
}

TEST(ToolCaches, PoetryEnvironmentsFollowTheirOwnVariableThenTheCacheFolders) {
  // Whole vectors are compared, so the order of the two default places is checked too.
  EXPECT_EQ(poetry_env_folders("/h", {}), (std::vector<fs::path>{"/h/.cache/pypoetry/virtualenvs",
                                                                 "/h/Library/Caches/pypoetry/virtualenvs"}));
  EXPECT_EQ(poetry_env_folders("/h", Env{{"POETRY_CACHE_DIR", "/p"}}),
            (std::vector<fs::path>{"/p/virtualenvs"}));
  // POETRY_VIRTUALENVS_PATH is taken as it is, with no "virtualenvs" added, and the cache folder
  // then contributes nothing.
  EXPECT_EQ(poetry_env_folders("/h", Env{{"POETRY_CACHE_DIR", "/p"}, {"POETRY_VIRTUALENVS_PATH", "/v"}}),
            (std::vector<fs::path>{"/v"}));
  // The environments are never offered as one cache with Poetry's others.
  for (const fs::path& p : caches("/h", {})) EXPECT_NE(p.filename(), "virtualenvs");
}

TEST(ToolCaches, OnlyAbsoluteValuesAreRead) {
  auto get = [](const char* name) -> const char* {
    std::string_view n = name;
    if (n == "HF_HOME") return "/data/hf";
    if (n == "TORCH_HOME") return "torch";  // relative to wherever the program starts: ignored
    if (n == "PRE_COMMIT_HOME") return "";
    if (n == "HOME") return "/elsewhere";  // not one of the tools' variables
    // Null stands for an unset variable, as std::getenv reports it.
    return nullptr;
  };
  // Comparing the whole map shows both that the absolute value is kept and that the relative,
  // empty and foreign ones leave no entry, not even an empty path.
  EXPECT_EQ(read_env(get), (Env{{"HF_HOME", "/data/hf"}}));
}

TEST(ToolCaches, PoetryEnvironmentNames) {
  struct Case {
    const char* name;
    bool env;
    const char* project;
  };
  // A project may contain dashes, so the name has to be read from its end: "my-app-Xy3_a1b2-py3.9"
  // loses "-py3.9", then "-Xy3_a1b2", and leaves "my-app". The failing names lack a minor version,
  // a numeric major version, a project or a hash; for those poetry_project returns the whole name.
  const Case cases[] = {
      {"app-Xy3_a1b2-py3.12", true, "app"},
      {"my-app-Xy3_a1b2-py3.9", true, "my-app"},
      {"app-Xy3_a1b2-py3", false, "app-Xy3_a1b2-py3"},
      {"app-Xy3_a1b2-py3.", false, "app-Xy3_a1b2-py3."},
      {"app-Xy3_a1b2-pyX.12", false, "app-Xy3_a1b2-pyX.12"},
      {"Xy3_a1b2-py3.12", false, "Xy3_a1b2-py3.12"},
      {"-Xy3-py3.12", false, "-Xy3-py3.12"},
      {"app--py3.12", false, "app--py3.12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_poetry_env_name(c.name), c.env) << c.name;
    EXPECT_EQ(poetry_project(c.name), c.project) << c.name;
  }
}

TEST(ToolCaches, LabelsAndWhatRemovalCosts) {
  struct Case {
    const char* path;
    std::optional<std::string> label;
    std::optional<std::string_view> cost;
  };
  // The last rows mark the borders: a folder in virtualenvs without an environment's name has no
  // cost, a JetBrains folder under .config is no cache, and a subfolder of a known cache does not
  // inherit its label.
  const Case cases[] = {
      {"/h/.cache/huggingface/hub", "Hugging Face models", "re-downloads models"},
      {"/h/.cache/torch/hub", "PyTorch hub", std::nullopt},
      {"/h/.cache/pypoetry/cache", "Poetry cache", std::nullopt},
      {"/h/Library/Caches/pypoetry/artifacts", "Poetry artifacts", std::nullopt},
      {"/h/.cache/pre-commit", "pre-commit environments", std::nullopt},
      {"/h/.cache/coursier", "Coursier cache", std::nullopt},
      {"/h/.ivy2/cache", "Ivy cache", std::nullopt},
      {"/h/.konan/cache", "Kotlin/Native cache", std::nullopt},
      {"/h/.cache/bazelisk", "Bazelisk downloads", std::nullopt},
      {"/h/.cache/vscode-cpptools", "C/C++ extension headers", std::nullopt},
      {"/h/.cache/JetBrains/CLion2024.2", "CLion2024.2 caches", "re-indexes"},
      {"/h/Library/Caches/JetBrains/IntelliJIdea2024.1", "IntelliJIdea2024.1 caches", "re-indexes"},
      {"/h/.cache/node/corepack", "Corepack packages", std::nullopt},
      {"/h/.android/cache", "Android SDK downloads", std::nullopt},
      {"/h/.cache/pypoetry/virtualenvs/app-Xy3_a1b2-py3.12", std::nullopt, "re-installs"},
      {"/h/.cache/pypoetry/virtualenvs/notes", std::nullopt, std::nullopt},
      {"/h/.config/JetBrains/CLion2024.2", std::nullopt, std::nullopt},
      {"/h/.cache/torch/hub/checkpoints", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(label(c.path), c.label) << c.path;
    EXPECT_EQ(regenerates(c.path), c.cost) << c.path;
  }
}

}  // namespace
}  // namespace druvo::tool_caches
