/*
 * Decides whether a folder is regenerable output. `confirmed_kind` settles "target" itself and
 * passes the other listed names to `named_output`, which looks for files beside or inside the
 * folder; a look that fails counts as no evidence. Questions about the parent go through `Beside`,
 * which uses the walk's open descriptor where there is one. `BuildFolderEvidence` does not depend
 * on the folder's name: `note` gathers flags while the folder is listed, and `confirms` judges
 * them once the listing is complete.
 */
#include "core/rules.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/gitignore.h"
#include "core/probe.h"
#include "core/roots.h"

namespace druvo {

namespace fs = std::filesystem;

std::optional<TargetKind> artifact_kind(std::string_view name) {
  for (const ArtifactName& a : ARTIFACT_DIRS)
    if (a.name == name) return a.kind;
  return std::nullopt;
}

namespace rules {

namespace {

constexpr std::string_view CACHE_SIGNATURE = "Signature: 8a477f597d28d172789f06886806bc55";
// Leaves room for the signature and either line ending; the rest of the tag does not matter.
constexpr std::size_t CACHE_TAG_READ = 80;

// The folder holding a candidate: its path, and the walk's open descriptor of it when there is
// one (else AT_FDCWD), which lets a file beside the candidate be asked for by its name alone.
struct Beside {
  // A reference, so the path must outlive this object.
  const fs::path& path;
  // Borrowed from the walk and never closed here.
  int fd = AT_FDCWD;
  // Lets helpers that take a plain path, such as `has_xcodeproj`, accept a `Beside`; they then
  // work by path and ignore the descriptor.
  operator const fs::path&() const { return path; }
};

// A regular file named `file` in `parent`, following a symbolic link as `probe::is_file` does.
bool parent_has(const Beside& parent, std::string_view file) {
  if (parent.fd == AT_FDCWD) return probe::is_file(parent.path / file);
  // `fstatat` needs a terminated string, which a string_view does not promise.
  std::string name(file);
  struct stat st {};
  return ::fstatat(parent.fd, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}
bool parent_has_any(const Beside& parent, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (parent_has(parent, n)) return true;
  return false;
}
bool holds_folder(const fs::path& dir, std::string_view folder) {
  return probe::is_dir(dir / folder);
}

// Whether the tool that `name` belongs to left its evidence beside or inside `dir`.
bool named_output(const fs::path& dir, const Beside& parent, std::string_view name);

}  // namespace

bool has_any(const fs::path& parent, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (probe::is_file(parent / n)) return true;
  return false;
}

bool has_xcodeproj(const fs::path& parent) {
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  // On success the stream owns `fd` and `closedir` closes it, so it is closed by hand only on this
  // failure.
  if (!d) {
    ::close(fd);
    return false;
  }
  bool found = false;
  while (struct dirent* e = ::readdir(d)) {
    // A leading dot does not start an extension, so "App.xcodeproj" matches but an entry called
    // just ".xcodeproj" does not.
    if (fs::path(e->d_name).extension() != ".xcodeproj") continue;
    bool directory = e->d_type == DT_DIR;
    // Some file systems leave the type out of the listing. The stat does not follow links, so a
    // link is refused here just as DT_LNK is above.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      directory = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (directory) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

bool has_cache_tag(const fs::path& dir) {
  // Non-blocking, so that a FIFO in the tag's place reads as empty instead of hanging the walk.
  int fd = ::open((dir / "CACHEDIR.TAG").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char buf[CACHE_TAG_READ];
  std::size_t got = 0;
  // One read may return less than asked for, so reading goes on until the buffer is full or the
  // file ends. An interrupted read is retried; another error means no tag.
  while (got < sizeof buf) {
    ssize_t n = ::read(fd, buf + got, sizeof buf - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  std::string_view text(buf, got);
  if (!text.starts_with(CACHE_SIGNATURE)) return false;
  std::string_view rest = text.substr(CACHE_SIGNATURE.size());
  // The signature must end its line: a further character straight after it, or a lone carriage
  // return, makes the tag invalid.
  return rest.empty() || rest.starts_with("\n") || rest.starts_with("\r\n");
}

bool has_file_ending(const fs::path& parent, std::initializer_list<std::string_view> suffixes) {
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  bool found = false;
  while (!found) {
    struct dirent* e = ::readdir(d);
    if (!e) break;
    std::string_view n = e->d_name;
    for (std::string_view s : suffixes) {
      // The name must be longer than the suffix: "App.csproj" fits ".csproj", a file called only
      // ".csproj" does not.
      if (n.size() <= s.size() || !n.ends_with(s)) continue;
      // A link to a project file counts, as a linked package.json does; a folder never does.
      struct stat st {};
      // A fitting name that is no regular file leaves `found` false, and the listing goes on with
      // the next entry.
      if (::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Flags are only ever set, never cleared, so the order of the entries does not matter. An object
// must therefore serve one folder only.
void BuildFolderEvidence::note(int dir_fd, const char* name, unsigned char type) {
  std::string_view n = name;
  bool cache = n == "CMakeCache.txt";
  bool meson = n == "meson-private";
  bool sources = n == "CMakeLists.txt" || n == "meson.build";
  // Leaves before any stat, which keeps ordinary entries cheap.
  if (!cache && !meson && !sources) return;
  if (type == DT_UNKNOWN) {
    struct stat st {};
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    // Links and special files stay DT_UNKNOWN and so never pass as the cache file or the Meson
    // folder.
    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
  }
  // Any entry with a project file's name marks the project itself, whatever it is.
  if (sources) project_sources_ = true;
  if (cache && type == DT_REG) cmake_cache_ = true;
  if (meson && type == DT_DIR) meson_private_ = true;
}

// Project sources overrule the other evidence, and they may be the last entry listed, so ask only
// after every entry was noted. `dir_fd` must be the folder that was listed, because the Meson file
// is looked up relative to it.
bool BuildFolderEvidence::confirms(int dir_fd) const {
  if (project_sources_) return false;
  if (cmake_cache_) return true;
  if (!meson_private_) return false;
  struct stat st {};
  return ::fstatat(dir_fd, "meson-private/coredata.dat", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

bool is_python_env_name(std::string_view name) { return name == ".venv" || name == "venv" || name == "env"; }

// A Maven "target" has kind `Build`, while the table gives that name `Target`, so it yields
// ANY_BUILD_TYPE; "dist" with `Build` yields "dist". The returned view may be the caller's own
// `name`, whose storage must outlive it.
std::string_view walk_type(std::string_view name, TargetKind kind) {
  std::optional<TargetKind> by_name = artifact_kind(name);
  return by_name && *by_name == kind ? name : ANY_BUILD_TYPE;
}

bool is_dev_artifact(const fs::path& dir, std::string_view name) { return confirmed_kind(dir, name).has_value(); }

std::optional<TargetKind> confirmed_kind(const fs::path& dir, std::string_view name, int parent_fd) {
  // The root and an empty path have no folder beside which evidence could lie.
  if (dir.empty() || (dir.has_root_path() && dir.relative_path().empty())) return std::nullopt;
  // Kept in a local because `Beside` only refers to it. `dir` must not end in a slash: the parent
  // of "/p/build/" would be "/p/build" itself.
  const fs::path parent_path = dir.parent_path();
  const Beside parent{parent_path, parent_fd};
  if (name == "target") {
    // Cargo's evidence goes first, so a "target" holding "debug" is `Target` even with a pom.xml
    // beside it.
    if (roots::is_cargo_target(dir)) return TargetKind::Target;
    if (parent_has_any(parent, {"pom.xml", "build.sbt", "build.sc"})) return TargetKind::Build;
    return std::nullopt;
  }
  std::optional<TargetKind> kind = artifact_kind(name);
  if (kind && named_output(dir, parent, name)) return kind;
  return std::nullopt;
}

namespace {

// Each branch returns its own verdict, and the cheaper checks by file name mostly stand before
// those that list a folder or consult a .gitignore.
bool named_output(const fs::path& dir, const Beside& parent, std::string_view name) {
  // A package.json beside it is enough; without one, traces that package managers leave inside the
  // folder decide.
  if (name == "node_modules")
    return parent_has(parent, "package.json") ||
           has_any(dir, {".package-lock.json", ".yarn-integrity", ".modules.yaml"}) ||
           holds_folder(dir, ".pnpm") || holds_folder(dir, ".bin");
  if (name == ".next") return holds_folder(dir, "cache") || holds_folder(dir, "static");
  if (name == "dist")
    return parent_has_any(parent, {"package.json", "build.gradle", "build.gradle.kts", "platformio.ini"}) ||
           parent_has(parent, "Trunk.toml") || gitignore::parent_gitignore_lists(parent, "dist");
  // Besides project files in the parent, a CMake cache inside the folder itself counts, so a
  // "build" lying apart from its sources is still recognised.
  if (name == "build")
    return parent_has_any(parent, {"package.json", "build.gradle", "build.gradle.kts", "platformio.ini"}) ||
           has_xcodeproj(parent) || probe::is_file(dir / "CMakeCache.txt") ||
           gitignore::parent_gitignore_lists(parent, "build");
  if (name == ".build") return parent_has(parent, "Package.swift");
  if (name == ".gradle")
    return parent_has_any(parent, {"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts"});
  if (name == ".turbo" || name == ".svelte-kit" || name == ".parcel-cache" || name == ".nuxt")
    return parent_has(parent, "package.json");
  if (name == ".angular") return parent_has(parent, "angular.json");
  // These caches are judged by the tag inside them alone, whatever lies beside them.
  if (name == ".mypy_cache" || name == ".pytest_cache" || name == ".ruff_cache") return has_cache_tag(dir);
  if (name == ".tox") return parent_has_any(parent, {"tox.ini", "tox.toml"});
  if (name == ".nox") return parent_has(parent, "noxfile.py");
  if (name == "zig-cache" || name == ".zig-cache" || name == "zig-out")
    return parent_has(parent, "build.zig");
  if (name == ".dart_tool") return parent_has(parent, "pubspec.yaml");
  if (name == "out") return parent_has(parent, "foundry.toml");
  if (name == "artifacts")
    return parent_has_any(parent,
                   {"hardhat.config.js", "hardhat.config.ts", "hardhat.config.cjs", "hardhat.config.mjs"});
  // Only "obj" can be confirmed from the inside; "bin" always needs a .NET project file beside it.
  if (name == "bin" || name == "obj")
    return (name == "obj" && probe::is_file(dir / "project.assets.json")) ||
           has_file_ending(parent, {".csproj", ".fsproj", ".vbproj"});
  if (name == "dist-newstyle") return parent_has(parent, "cabal.project") || has_file_ending(parent, {".cabal"});
  if (name == ".stack-work") return parent_has(parent, "stack.yaml");
  if (name == "_build" || name == "deps" || name == ".elixir_ls") return parent_has(parent, "mix.exs");
  // The environment's own configuration file must be inside, since a folder called "env" may hold
  // anything.
  if (is_python_env_name(name)) return probe::is_file(dir / "pyvenv.cfg");
  if (name == ".terraform") return parent_has(parent, ".terraform.lock.hcl");
  if (name == "elm-stuff") return parent_has(parent, "elm.json");
  if (name == ".godot") return parent_has(parent, "project.godot");
  // clangd's index lies in the project's ".cache", beside the compilation database it was built
  // from or the project's clangd settings.
  if (name == "clangd")
    return parent.path.filename() == PROJECT_CACHE_DIR && probe::is_real_dir(dir) &&
           has_any(parent.path.parent_path(), {"compile_commands.json", ".clangd"});
  if (name == ".ccls-cache") return parent_has_any(parent, {"compile_commands.json", ".ccls"});
  // Metals, Bloop and sbt's build server write these into the sbt project they serve.
  if (name == ".metals" || name == ".bloop" || name == ".bsp") return parent_has(parent, "build.sbt");
  // A name added to ARTIFACT_DIRS without a branch above ends here and is never confirmed.
  return false;
}

}  // namespace

}  // namespace rules
}  // namespace druvo
