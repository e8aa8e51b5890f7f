/*
 * Builds small folder trees in temporary directories and checks which folders count as development
 * artifacts, and of which kind. A name is not enough by itself: the answers turn on a file beside
 * the folder, something inside it, a cache tag or an entry in the parent's .gitignore. Most tests
 * walk a table, with a fresh TempDir for each row so that no evidence carries over to the next.
 * The last tests cover the table of names and the records that roots::push_dir adds.
 */
#include "core/rules.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

#include "core/fd.h"
#include "core/gitignore.h"
#include "core/read_file.h"
#include "core/roots.h"
#include "core/text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::make_tree;
using testing::TempDir;
using testing::write_file;

// 43 bytes: an 11-byte label and 32 hex digits. The tag test cuts it to 42, which drops just the
// last digit.
const std::string SIG = "Signature: 8a477f597d28d172789f06886806bc55";

// In a tree a trailing slash makes a folder, an arrow a symbolic link, and anything else a regular
// file. The list only refers to its elements, which live as long as the table row, so a copy of a
// row must not outlive its table.
struct Case {
  const char* what;
  std::initializer_list<std::string_view> tree;
  const char* candidate;  // relative to the fixture root
  bool artifact;
};

// Near misses sit among the rows that pass: a folder where a file is wanted, a file where a folder
// is wanted, a dangling link, a changed letter case. A target with only CACHEDIR.TAG fails, for
// example, while the tag together with .rustc_info.json passes.
TEST(IsDevArtifact, ConfirmsOnlyWithTheToolsOwnEvidence) {
  const Case cases[] = {
      {"build beside package.json", {"p/package.json", "p/build/"}, "p/build", true},
      {"build alone", {"p/build/"}, "p/build", false},
      {"build holding CMakeCache.txt", {"p/build/CMakeCache.txt"}, "p/build", true},
      {"build beside an Xcode project folder", {"p/MyApp.xcodeproj/", "p/build/"}, "p/build", true},
      {"build beside a file named like a project", {"p/notes.xcodeproj", "p/build/"}, "p/build", false},
      {"build beside a linked project folder", {"x/", "p/A.xcodeproj -> ../x", "p/build/"}, "p/build", false},
      {"build beside a bare .xcodeproj", {"p/.xcodeproj/", "p/build/"}, "p/build", false},
      {"build with package.json as a folder", {"p/package.json/", "p/build/"}, "p/build", false},
      {"build with package.json linked to a file",
       {"real.json", "p/package.json -> ../real.json", "p/build/"},
       "p/build",
       true},
      {"build with a dangling package.json", {"p/package.json -> ../nowhere", "p/build/"}, "p/build", false},
      {"build beside platformio.ini", {"p/platformio.ini", "p/build/"}, "p/build", true},
      {"dist beside build.gradle.kts", {"p/build.gradle.kts", "p/dist/"}, "p/dist", true},
      {"dist beside Trunk.toml", {"p/Trunk.toml", "p/dist/"}, "p/dist", true},
      {"dist alone", {"p/dist/"}, "p/dist", false},
      {"target holding debug", {"p/target/debug/"}, "p/target", true},
      {"target holding release", {"p/target/release/"}, "p/target", true},
      {"target holding a debug file", {"p/target/debug"}, "p/target", false},
      {"target holding only the tag", {"p/target/CACHEDIR.TAG"}, "p/target", false},
      {"target holding tag and rustc info",
       {"p/target/CACHEDIR.TAG", "p/target/.rustc_info.json"},
       "p/target",
       true},
      {"node_modules beside package.json", {"p/package.json", "p/node_modules/"}, "p/node_modules", true},
      {"node_modules holding .bin", {"p/node_modules/.bin/"}, "p/node_modules", true},
      {"node_modules holding .pnpm", {"p/node_modules/.pnpm/"}, "p/node_modules", true},
      {"node_modules holding .modules.yaml", {"p/node_modules/.modules.yaml"}, "p/node_modules", true},
      {"node_modules holding .yarn-integrity", {"p/node_modules/.yarn-integrity"}, "p/node_modules", true},
      {"bare node_modules", {"p/node_modules/x/"}, "p/node_modules", false},
      {".next holding cache", {"p/.next/cache/"}, "p/.next", true},
      {".next holding static", {"p/.next/static/"}, "p/.next", true},
      {".next holding neither", {"p/.next/server/"}, "p/.next", false},
      {".build beside Package.swift", {"p/Package.swift", "p/.build/"}, "p/.build", true},
      {".build alone", {"p/.build/"}, "p/.build", false},
      {".gradle beside settings.gradle", {"p/settings.gradle", "p/.gradle/"}, "p/.gradle", true},
      {".gradle beside package.json", {"p/package.json", "p/.gradle/"}, "p/.gradle", false},
      {".turbo beside package.json", {"p/package.json", "p/.turbo/"}, "p/.turbo", true},
      {".svelte-kit alone", {"p/.svelte-kit/"}, "p/.svelte-kit", false},
      {".angular beside angular.json", {"p/angular.json", "p/.angular/"}, "p/.angular", true},
      {".tox beside tox.toml", {"p/tox.toml", "p/.tox/"}, "p/.tox", true},
      {".nox beside noxfile.py", {"p/noxfile.py", "p/.nox/"}, "p/.nox", true},
      {"zig-out beside build.zig", {"p/build.zig", "p/zig-out/"}, "p/zig-out", true},
      {".zig-cache alone", {"p/.zig-cache/"}, "p/.zig-cache", false},
      {".dart_tool beside pubspec.yaml", {"p/pubspec.yaml", "p/.dart_tool/"}, "p/.dart_tool", true},
      {"out beside foundry.toml", {"p/foundry.toml", "p/out/"}, "p/out", true},
      {"out alone", {"p/package.json", "p/out/"}, "p/out", false},
      {"artifacts beside a Hardhat config", {"p/hardhat.config.mjs", "p/artifacts/"}, "p/artifacts", true},
      {"artifacts alone", {"p/artifacts/"}, "p/artifacts", false},
      {"Build is not build", {"p/package.json", "p/Build/"}, "p/Build", false},
      {"Target is not target", {"p/Target/debug/"}, "p/Target", false},
      {"an unknown name", {"p/package.json", "p/bin2/"}, "p/bin2", false},
  };
  for (const Case& c : cases) {
    TempDir t;
    make_tree(t.path(), c.tree);
    fs::path d = t / c.candidate;
    EXPECT_EQ(rules::is_dev_artifact(d, d.filename().string()), c.artifact) << c.what;
    // The same answer when the walk holds the parent open and the files beside are asked by name.
    Fd parent(::open(d.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parent.valid()) << c.what;
    // This table holds only yes or no, so it is enough that some kind came back; the ConfirmedKind
    // tests check which one.
    EXPECT_EQ(rules::confirmed_kind(d, d.filename().string(), parent.get()).has_value(), c.artifact)
        << c.what << " (parent held open)";
  }
}

// With a descriptor of the parent, the files beside the candidate are looked for through it,
// not through the path (which may have come to name another folder since the walk opened it);
// a link to a regular file counts, as it does by path.
TEST(ConfirmedKind, TheFilesBesideAreAskedThroughTheParentsDescriptor) {
  TempDir t;
  make_tree(t.path(), {"a/node_modules/x/", "b/package.json", "c/real.json", "d/"});
  fs::create_symlink(t / "c/real.json", t / "c/package.json");
  fs::create_directory_symlink(t / "b", t / "d/to_b");
  // By path the parent is a, which has no package.json, so a NodeModules answer for b or c can
  // have come only through the descriptor.
  const fs::path candidate = t / "a/node_modules";
  // Folder d holds a link to b but no package.json of its own, so it must give nothing: the look
  // beside goes no deeper than the opened folder.
  struct Case {
    const char* parent;
    std::optional<TargetKind> kind;
  } cases[] = {
      {"a", std::nullopt},
      {"b", TargetKind::NodeModules},
      {"c", TargetKind::NodeModules},
      {"d", std::nullopt},
  };
  for (const Case& c : cases) {
    Fd parent(::open((t / c.parent).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parent.valid()) << c.parent;
    EXPECT_EQ(rules::confirmed_kind(candidate, "node_modules", parent.get()), c.kind) << c.parent;
  }
  EXPECT_EQ(rules::confirmed_kind(candidate, "node_modules"), std::nullopt);
}

struct KindCase {
  const char* what;
  std::initializer_list<std::string_view> tree;
  const char* candidate;  // relative to the fixture root
  std::optional<TargetKind> kind;
};

// Asks by path only, with no parent descriptor. The rows are temporaries of the caller's statement
// and last until this call returns, so nothing here may keep a reference to them.
void expect_kinds(std::initializer_list<KindCase> cases) {
  for (const KindCase& c : cases) {
    TempDir t;
    make_tree(t.path(), c.tree);
    fs::path d = t / c.candidate;
    EXPECT_EQ(rules::confirmed_kind(d, d.filename().string()), c.kind) << c.what;
  }
}

constexpr std::optional<TargetKind> BUILD = TargetKind::Build;
constexpr std::optional<TargetKind> NONE = std::nullopt;

// Maven and sbt lay out target/classes beside their build file; Mill uses build.sc.
TEST(ConfirmedKind, JvmTargetIsBuildOutputUnlessCargoMadeIt) {
  // Evidence inside wins over a file beside: pom.xml makes target a Build, but a debug folder in
  // it turns the answer to Target. A build.gradle does not vouch for target, even though
  // build.gradle.kts does for dist.
  expect_kinds({
      {"target beside pom.xml", {"p/pom.xml", "p/target/classes/"}, "p/target", BUILD},
      {"target beside build.sbt", {"p/build.sbt", "p/target/scala-3.3.1/"}, "p/target", BUILD},
      {"target beside build.sc", {"p/build.sc", "p/target/"}, "p/target", BUILD},
      {"target beside pom.xml that Cargo made", {"p/pom.xml", "p/target/debug/"}, "p/target", TargetKind::Target},
      {"target alone", {"p/target/classes/"}, "p/target", NONE},
      {"target beside a pom.xml folder", {"p/pom.xml/", "p/target/"}, "p/target", NONE},
      {"target beside build.gradle", {"p/build.gradle", "p/target/"}, "p/target", NONE},
  });
}

// Project files are matched by their ending, with something before it: App.csproj counts, a bare
// .csproj or App.csproj.user does not. The file project.assets.json is evidence only inside obj,
// so in bin it confirms nothing.
TEST(ConfirmedKind, DotnetBinAndObjNeedAProjectFile) {
  expect_kinds({
      {"bin beside a .csproj", {"p/App.csproj", "p/bin/Debug/net8.0/"}, "p/bin", BUILD},
      {"obj beside a .fsproj", {"p/Lib.fsproj", "p/obj/"}, "p/obj", BUILD},
      {"bin beside a .vbproj", {"p/Old.vbproj", "p/bin/"}, "p/bin", BUILD},
      {"obj holding project.assets.json", {"p/obj/project.assets.json"}, "p/obj", BUILD},
      {"bin holding project.assets.json", {"p/bin/project.assets.json"}, "p/bin", NONE},
      {"bin beside no project file", {"p/README.md", "p/bin/"}, "p/bin", NONE},
      {"bin beside a bare .csproj", {"p/.csproj", "p/bin/"}, "p/bin", NONE},
      {"bin beside a .csproj folder", {"p/App.csproj/", "p/bin/"}, "p/bin", NONE},
      {"bin beside a .csproj.user only", {"p/App.csproj.user", "p/bin/"}, "p/bin", NONE},
      {"bin beside a linked .csproj", {"real.csproj", "p/App.csproj -> ../real.csproj", "p/bin/"}, "p/bin", BUILD},
  });
}

// The two folders do not share all their evidence: a .cabal file confirms dist-newstyle but not
// .stack-work, which needs stack.yaml.
TEST(ConfirmedKind, HaskellBuildFoldersNeedCabalOrStack) {
  expect_kinds({
      {"dist-newstyle beside cabal.project", {"p/cabal.project", "p/dist-newstyle/cache/"}, "p/dist-newstyle", BUILD},
      {"dist-newstyle beside a .cabal file", {"p/hello.cabal", "p/dist-newstyle/"}, "p/dist-newstyle", BUILD},
      {"dist-newstyle alone", {"p/dist-newstyle/"}, "p/dist-newstyle", NONE},
      {".stack-work beside stack.yaml", {"p/stack.yaml", "p/.stack-work/dist/"}, "p/.stack-work", BUILD},
      {".stack-work beside a .cabal file only", {"p/hello.cabal", "p/.stack-work/"}, "p/.stack-work", NONE},
  });
}

// A name like deps can occur in any project, so mix.exs beside it decides; a Makefile in its place
// gives none.
TEST(ConfirmedKind, ElixirFoldersNeedMixExs) {
  expect_kinds({
      {"_build beside mix.exs", {"p/mix.exs", "p/_build/dev/lib/"}, "p/_build", BUILD},
      {"deps beside mix.exs", {"p/mix.exs", "p/deps/jason/"}, "p/deps", BUILD},
      {".elixir_ls beside mix.exs", {"p/mix.exs", "p/.elixir_ls/"}, "p/.elixir_ls", BUILD},
      {"deps without mix.exs", {"p/Makefile", "p/deps/"}, "p/deps", NONE},
      {"_build without mix.exs", {"p/rebar.config", "p/_build/"}, "p/_build", NONE},
  });
}

// Here the evidence lies in the folder, not beside it: pyvenv.cfg in the parent does not confirm
// .venv. It must also be a file, as a folder of that name is refused.
TEST(ConfirmedKind, PythonEnvironmentsHoldPyvenvCfg) {
  expect_kinds({
      {".venv holding pyvenv.cfg", {"p/.venv/pyvenv.cfg", "p/.venv/bin/"}, "p/.venv", BUILD},
      {"venv holding pyvenv.cfg", {"p/venv/pyvenv.cfg"}, "p/venv", BUILD},
      {"env holding pyvenv.cfg", {"p/env/pyvenv.cfg"}, "p/env", BUILD},
      {"env without pyvenv.cfg", {"p/pyproject.toml", "p/env/"}, "p/env", NONE},
      {".venv beside pyvenv.cfg only", {"p/pyvenv.cfg", "p/.venv/"}, "p/.venv", NONE},
      {"venv with pyvenv.cfg as a folder", {"p/venv/pyvenv.cfg/"}, "p/venv", NONE},
  });
}

// The clangd rows look one level further up: the candidate is p/.cache/clangd and only clangd is
// passed as its name, so the rule has to see that the parent is .cache and find
// compile_commands.json or .clangd in p. For .bsp, build.sbt counts but build.sc does not, unlike
// for target.
TEST(ConfirmedKind, TerraformElmAndGodotNeedTheirProjectFiles) {
  expect_kinds({
      {".terraform beside the lock file", {"p/.terraform.lock.hcl", "p/.terraform/providers/"}, "p/.terraform",
       BUILD},
      {".terraform beside main.tf only", {"p/main.tf", "p/.terraform/"}, "p/.terraform", NONE},
      {"elm-stuff beside elm.json", {"p/elm.json", "p/elm-stuff/0.19.1/"}, "p/elm-stuff", BUILD},
      {"elm-stuff alone", {"p/elm-stuff/"}, "p/elm-stuff", NONE},
      {".godot beside project.godot", {"p/project.godot", "p/.godot/imported/"}, "p/.godot", BUILD},
      {".godot alone", {"p/.godot/"}, "p/.godot", NONE},
      {"clangd index beside compile_commands.json", {"p/compile_commands.json", "p/.cache/clangd/index/"},
       "p/.cache/clangd", BUILD},
      {"clangd index beside .clangd", {"p/.clangd", "p/.cache/clangd/"}, "p/.cache/clangd", BUILD},
      {"clangd index alone", {"p/.cache/clangd/"}, "p/.cache/clangd", NONE},
      {"clangd outside a .cache", {"p/compile_commands.json", "p/clangd/"}, "p/clangd", NONE},
      {"clangd index that is a link", {"p/compile_commands.json", "p/.cache/x/", "p/.cache/clangd -> x"},
       "p/.cache/clangd", NONE},
      {".ccls-cache beside compile_commands.json", {"p/compile_commands.json", "p/.ccls-cache/"}, "p/.ccls-cache",
       BUILD},
      {".ccls-cache beside .ccls", {"p/.ccls", "p/.ccls-cache/"}, "p/.ccls-cache", BUILD},
      {".ccls-cache alone", {"p/.ccls-cache/"}, "p/.ccls-cache", NONE},
      {".metals beside build.sbt", {"p/build.sbt", "p/.metals/"}, "p/.metals", BUILD},
      {".bloop beside build.sbt", {"p/build.sbt", "p/.bloop/"}, "p/.bloop", BUILD},
      {".bsp beside build.sbt", {"p/build.sbt", "p/.bsp/"}, "p/.bsp", BUILD},
      {".bsp beside a Mill build", {"p/build.sc", "p/.bsp/"}, "p/.bsp", NONE},
      {".metals alone", {"p/.metals/"}, "p/.metals", NONE},
  });
}

// By its name a target folder is of kind Target, so one confirmed as Build, as beside a pom.xml,
// gets the shared build type instead of its own name.
TEST(WalkType, KindOtherThanTheNamesOwnIsSwitchedByAnyBuild) {
  EXPECT_EQ(rules::walk_type("target", TargetKind::Target), "target");
  EXPECT_EQ(rules::walk_type("target", TargetKind::Build), ANY_BUILD_TYPE);
  EXPECT_EQ(rules::walk_type("bin", TargetKind::Build), "bin");
  EXPECT_EQ(rules::walk_type("cmake-build-debug", TargetKind::Build), ANY_BUILD_TYPE);
}

// The name is passed apart from the path, so a listed name can arrive with a path that has no
// folder above it; that must not count as an artifact.
TEST(IsDevArtifact, FileSystemRootIsNever) {
  EXPECT_FALSE(rules::is_dev_artifact("/", "target"));
  EXPECT_FALSE(rules::is_dev_artifact("", "build"));
}

// The entry has to be the plain name, with spaces around it and one slash at either end allowed;
// wildcards and longer paths do not count. A negation that names build or something under it
// cancels the entry wherever it stands, while !builder and !buildx/keep name other folders and
// change nothing.
TEST(IsDevArtifact, BuildListedInTheParentsGitignore) {
  struct GitCase {
    // A std::string because one row starts with a zero byte: its explicit length of 10 keeps the
    // whole text, where a char pointer would stop at once and leave it empty.
    std::string text;
    bool artifact;
  } cases[] = {
      {"build\n", true},
      {"build/\n", true},
      {"/build\n", true},
      {"/build/", true},
      {"node_modules\r\nbuild\r\n", true},  // CRLF line ends
      {"  build  \n", true},
      {"# build\n", false},
      {"build/*\n", false},
      {"**/build\n", false},
      {"app/build\n", false},
      {"//build\n", false},
      {"build\n!build\n", false},
      {"!/build/keep\nbuild/\n", false},  // a negation before the entry counts too
      {"build\n! //build \n", false},
      {"build\n!builder\n", true},
      {"build\n!buildx/keep\n", true},
      {"", false},
      {"build\n\xFF\n", false},  // not UTF-8
      {std::string("\0\x01\x02\nbuild\n", 10), true},
  };
  for (const auto& c : cases) {
    TempDir t;
    make_tree(t.path(), {"p/build/"});
    write_file(t / "p/.gitignore", c.text);
    EXPECT_EQ(rules::is_dev_artifact(t / "p/build", "build"), c.artifact) << c.text;
    // The parser is asked directly only about valid UTF-8, so the row with the byte FF is checked
    // through the file alone.
    if (is_valid_utf8(c.text)) {
      EXPECT_EQ(gitignore::lists(c.text, "build"), c.artifact) << c.text;
    }
  }
}

// A long .gitignore is read to its end, up to the 1 MiB that bounds every small file read from
// a project; one beyond that counts as absent.
TEST(IsDevArtifact, HugeGitignoreIsReadToTheEnd) {
  TempDir t;
  make_tree(t.path(), {"p/dist/"});
  std::string text;
  // The lines add up to 868,890 bytes: 11 fixed bytes in each of 55,000 plus 263,890 digits.
  for (int i = 0; i < 55000; ++i) text += "generated-" + std::to_string(i) + "\n";
  // The 12 leaves room for the 11 bytes of dist and !dist with their line ends.
  ASSERT_LT(text.size() + 12, SMALL_FILE_LIMIT);
  write_file(t / "p/.gitignore", text + "dist\n");
  EXPECT_TRUE(rules::is_dev_artifact(t / "p/dist", "dist"));
  // The negation is the last line; a reader that stopped early would see just the entry and answer
  // true.
  write_file(t / "p/.gitignore", "dist\n" + text + "!dist\n");
  EXPECT_FALSE(rules::is_dev_artifact(t / "p/dist", "dist"));
  // Five bytes over the limit. The entry stands on the first line, so a cut-off read would still
  // find it; false shows that the whole file is ignored.
  write_file(t / "p/.gitignore", "dist\n" + std::string(SMALL_FILE_LIMIT, '#'));
  EXPECT_FALSE(rules::is_dev_artifact(t / "p/dist", "dist"));
}

TEST(IsDevArtifact, GitignoreThatIsNotAFileCountsAsAbsent) {
  TempDir t;
  make_tree(t.path(), {"p/build/", "q/build/", "q/.gitignore/"});
  // Without the FIFO p would have no .gitignore and the next check would pass without testing
  // anything, hence ASSERT.
  ASSERT_EQ(::mkfifo((t / "p/.gitignore").c_str(), 0644), 0);
  // A FIFO without a writer would block a plain open forever.
  EXPECT_FALSE(rules::is_dev_artifact(t / "p/build", "build"));
  EXPECT_FALSE(rules::is_dev_artifact(t / "q/build", "build"));
}

// The signature must be followed by the end of the file, a newline, or CR and newline together; a
// lone CR, a space or a tab makes it invalid. In the last row the newline is byte 44, well inside
// the part that is read.
TEST(CacheTag, SignatureMustStandAloneOnItsLine) {
  struct TagCase {
    std::string content;
    bool valid;
  } cases[] = {
      {SIG, true},
      {SIG + "\n# This file is a cache directory tag.\n", true},
      {SIG + "\r\n# comment\r\n", true},
      {SIG + " # comment\n", false},
      {SIG + "\r", false},
      {SIG + "\tx", false},
      {SIG.substr(0, 42), false},
      {"", false},
      {"signature: 8a477f597d28d172789f06886806bc55", false},
      {SIG + "\n" + std::string(200, 'x'), true},  // only the first 80 bytes are read
  };
  for (const auto& c : cases) {
    TempDir t;
    write_file(t / ".pytest_cache/CACHEDIR.TAG", c.content);
    EXPECT_EQ(rules::has_cache_tag(t / ".pytest_cache"), c.valid) << c.content;
    EXPECT_EQ(rules::is_dev_artifact(t / ".pytest_cache", ".pytest_cache"), c.valid) << c.content;
  }
}

// A folder in the tag's place, a FIFO and a cache folder that does not exist must each answer
// false, the FIFO without waiting for a writer.
TEST(CacheTag, MissingFolderOrFifoIsNotATag) {
  TempDir t;
  make_tree(t.path(), {".mypy_cache/CACHEDIR.TAG/", ".ruff_cache/"});
  EXPECT_FALSE(rules::is_dev_artifact(t / ".mypy_cache", ".mypy_cache"));
  ASSERT_EQ(::mkfifo((t / ".ruff_cache/CACHEDIR.TAG").c_str(), 0644), 0);
  EXPECT_FALSE(rules::is_dev_artifact(t / ".ruff_cache", ".ruff_cache"));
  EXPECT_FALSE(rules::is_dev_artifact(t / "absent/.ruff_cache", ".ruff_cache"));
}

// Root reads everything, so the unreadable files are tested as an unprivileged user; the same
// fixture with readable files is the control that shows the user can see the rest.
TEST(IsDevArtifact, UnreadableEvidenceCountsAsAbsent) {
  // The root folder gets mode 0755 so that another user can enter it and reach the fixture.
  TempDir t;
  ::chmod(t.path().c_str(), 0755);
  make_tree(t.path(), {"p/build/"});
  write_file(t / "p/.gitignore", "build\n");
  write_file(t / ".pytest_cache/CACHEDIR.TAG", SIG + "\n");
  // Packs both answers into one number, 1 for the .gitignore rule and 2 for the cache tag, so a
  // result of 1 or 2 tells which one held.
  auto probe = [&] {
    return (rules::is_dev_artifact(t / "p/build", "build") ? 1 : 0) +
           (rules::is_dev_artifact(t / ".pytest_cache", ".pytest_cache") ? 2 : 0);
  };
  // ASSERT, since a 0 after the chmod calls proves nothing unless the same user got 3 before them.
  ASSERT_EQ(testing::run_unprivileged(probe), 3);
  ::chmod((t / "p/.gitignore").c_str(), 0);
  ::chmod((t / ".pytest_cache/CACHEDIR.TAG").c_str(), 0);
  EXPECT_EQ(testing::run_unprivileged(probe), 0);
}

// Here a does not exist and b is a folder, so the search must go past both to reach c.
TEST(HasAny, FirstRegularFileWins) {
  TempDir t;
  make_tree(t.path(), {"p/b/", "p/c"});
  EXPECT_TRUE(rules::has_any(t / "p", {"a", "b", "c"}));
  EXPECT_FALSE(rules::has_any(t / "p", {"a", "b"}));
  EXPECT_FALSE(rules::has_any(t / "missing", {"c"}));
}

// Positions are checked as well as names: an entry put in before index 35 moves .godot and fails
// here.
TEST(ArtifactKind, NamesAndKinds) {
  EXPECT_EQ(ARTIFACT_DIRS.front().name, "target");
  EXPECT_EQ(ARTIFACT_DIRS[22].name, "artifacts");  // the newer names follow the first 23
  EXPECT_EQ(ARTIFACT_DIRS[35].name, ".godot");
  EXPECT_EQ(ARTIFACT_DIRS.back().name, ".bsp");
  EXPECT_EQ(artifact_kind("venv"), TargetKind::Build);
  EXPECT_EQ(artifact_kind("target"), TargetKind::Target);
  EXPECT_EQ(artifact_kind("node_modules"), TargetKind::NodeModules);
  EXPECT_EQ(artifact_kind(".dart_tool"), TargetKind::Build);
  EXPECT_EQ(artifact_kind("Target"), std::nullopt);
  EXPECT_EQ(artifact_kind(".git"), std::nullopt);
}

TEST(PushDir, ReadsTheTimeThroughLinksOrFallsBackToTheEpoch) {
  TempDir t;
  make_tree(t.path(), {"real/", "link -> real"});
  // Set on the real folder, so getting this time for link shows that the link was followed.
  testing::set_mtime(t / "real", 1700000000);
  std::vector<TargetDir> out;
  roots::push_dir(out, t / "link", TargetKind::Cache);
  roots::push_dir(out, t / "gone", TargetKind::Toolchain);
  ASSERT_EQ(out.size(), 2u);
  // The comparison covers the whole record: the path stays the link's own, and fields not given
  // here must equal their defaults.
  EXPECT_EQ(out[0], (TargetDir{t / "link", Timestamp{1700000000, 0}, 0, TargetKind::Cache}));
  // A missing folder is still added, with the epoch as its time.
  EXPECT_EQ(out[1], (TargetDir{t / "gone", Timestamp::epoch(), 0, TargetKind::Toolchain}));
}

}  // namespace
}  // namespace druvo
