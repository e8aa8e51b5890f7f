// Runs the built `druvo clean` over node_modules folders that share their files with a package
// store by hard links, as pnpm installs them, and checks what it predicts and reports as freed
// against the file system: the bytes whose last name went, and the rise of the volume's free
// space. The trees lie on a loop-mounted ext4 volume of their own, so nothing else moves its
// free space; without root the figures are still checked, the free space is not.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/scanner.h"
#include "tests/support/btrfs_volume.h"
#include "tests/support/linked_projects.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOutput;
using testing::write_file;

// The bytes removing `roots` frees: every file whose names all lie among them, once. Worked out
// from the trees themselves, the way the file system will count it.
std::uint64_t last_name_bytes(const std::vector<fs::path>& roots) {
  struct File {
    std::uint64_t nlink, names, bytes;
  };
  std::map<std::pair<dev_t, ino_t>, File> files;
  for (const fs::path& root : roots) {
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      struct stat st;
      if (::lstat(it->path().c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) continue;
      auto [f, fresh] = files.try_emplace({st.st_dev, st.st_ino},
                                          File{static_cast<std::uint64_t>(st.st_nlink), 0,
                                               static_cast<std::uint64_t>(st.st_blocks) * 512});
      ++f->second.names;
    }
  }
  std::uint64_t bytes = 0;
  for (const auto& [id, f] : files)
    if (f.names >= f.nlink) bytes += f.bytes;
  return bytes;
}

// Files and folders below `roots`, the roots included: a removal may free one block more or less
// for each of them (folders' own blocks, which sizes leave out).
std::uint64_t entries(const std::vector<fs::path>& roots) {
  std::uint64_t n = 0;
  for (const fs::path& root : roots) {
    n += 1;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) ++n;
  }
  return n;
}

std::string find(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

// The pnpm the tests use: installed once before any test runs, by `make test`'s packages phase
// (scripts/install-pnpm.sh), never by a test, so that tests running side by side never write the
// same folder. Its path comes from the build's configuration (DRUVO_PNPM).
struct Pnpm {
  std::optional<fs::path> program;
  std::string why_not;
};

const Pnpm& pnpm() {
  static const Pnpm found = [] {
    Pnpm p;
    const fs::path program = DRUVO_PNPM;
    if (::access(program.c_str(), X_OK) == 0) {
      p.program = program;
    } else {
      p.why_not = "no pnpm at " + program.string() + " (scripts/install-pnpm.sh " +
                  program.parent_path().parent_path().parent_path().string() + " installs it; make test does)";
    }
    return p;
  }();
  return found;
}

enum class Maker { ByHand, Pnpm };
enum class Pick { OneProject, BothProjects, ProjectsAndStore };

struct Case {
  Maker maker;
  Pick pick;
};

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.maker == Maker::ByHand ? "ByHand" : "Pnpm";
  switch (info.param.pick) {
    case Pick::OneProject: return name + "_OneProject";
    case Pick::BothProjects: return name + "_BothProjects";
    case Pick::ProjectsAndStore: return name + "_ProjectsAndStore";
  }
  return name;
}

class HardLinks : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    base_ = volume_.skip_reason() ? scratch_.path() : volume_.root();
    home_ = base_ / "home";
    store_ = home_ / ".local/share/pnpm/store";
    dev_ = home_ / "dev";
    fs::create_directories(dev_);
  }

  // Two projects depending on the same three packages, installed by pnpm from local tarballs
  // (no registry needed) into the store druvo knows.
  void install_with_pnpm() {
    const fs::path packages = base_ / "packages";
    auto tar_tool = testing::find_tool("tar");
    ASSERT_TRUE(tar_tool) << "tar not found";
    std::string deps;
    for (int i = 0; i < 3; ++i) {
      const std::string name = "pkg" + std::to_string(i);
      write_file(packages / name / "package/package.json", "{\"name\": \"" + name + "\", \"version\": \"1.0.0\"}");
      testing::write_bytes(packages / name / "package/index.js", 24 * 1024 + 4096 * i + 3);
      ProcessOutput tar = testing::run_process(
          {tar_tool->string(), "czf", (packages / (name + ".tgz")).string(), "-C", (packages / name).string(), "package"});
      ASSERT_EQ(tar.status, 0) << tar.err;
      deps += std::string(deps.empty() ? "" : ", ") + "\"" + name + "\": \"file:" + (packages / name).string() + ".tgz\"";
    }
    for (const char* project : {"alpha", "beta"}) {
      write_file(dev_ / project / "package.json",
                 std::string("{\"name\": \"") + project + "\", \"version\": \"1.0.0\", \"dependencies\": {" + deps + "}}");
      ProcessOutput r = testing::run_process(
          {pnpm().program->string(), "install", "--offline", "--store-dir", store_.string(), "--config.package-import-method=hardlink",
           "--reporter=silent"},
          {"HOME=" + home_.string(), "XDG_CACHE_HOME=" + (base_ / "pnpm-cache").string(),
           "XDG_STATE_HOME=" + (base_ / "pnpm-state").string(), "XDG_DATA_HOME=" + (base_ / "pnpm-data").string()},
          dev_ / project);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
  }

  ProcessOutput druvo(std::vector<std::string> args) {
    args.insert(args.begin(), DRUVO_BIN);
    std::string h = home_.string();
    return testing::run_process(args,
                                {"HOME=" + h, "CARGO_HOME=" + h + "/.cargo", "RUSTUP_HOME=" + h + "/.rustup",
                                 "DRUVO_TMP_DIR=" + h + "/tmp"},
                                home_);
  }

  std::uint64_t free_bytes() {
    int fd = ::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::syncfs(fd);
      ::close(fd);
    }
    struct statvfs sv;
    if (::statvfs(base_.c_str(), &sv) != 0) return 0;
    return static_cast<std::uint64_t>(sv.f_bfree) * sv.f_frsize;
  }

  testing::BtrfsVolume volume_{"ext4"};
  testing::TempDir scratch_{"hard-links"};
  fs::path base_, home_, store_, dev_;
};

TEST_P(HardLinks, DruvoFreesWhatTheFileSystemGivesBack) {
  const Case c = GetParam();
  if (c.maker == Maker::Pnpm) {
    if (!pnpm().program) GTEST_SKIP() << pnpm().why_not << " (the hand-made cases cover the same layouts)";
    install_with_pnpm();
    if (HasFatalFailure()) return;
  } else {
    testing::make_linked_projects(dev_, store_);
  }
  const fs::path a = dev_ / "alpha/node_modules", b = dev_ / "beta/node_modules";
  ASSERT_TRUE(fs::is_directory(a) && fs::is_directory(b) && fs::is_directory(store_));

  std::vector<fs::path> chosen = {a};
  std::string dirs = "\"" + (dev_ / "alpha").string() + "\"", groups = "[\"node_modules\"]";
  if (c.pick != Pick::OneProject) {
    chosen.push_back(b);
    dirs = "\"" + dev_.string() + "\"";
  }
  if (c.pick == Pick::ProjectsAndStore) {
    chosen.push_back(store_);
    groups = "[\"node_modules\", \"caches\"]";
  }
  write_file(home_ / ".config/druvo/config.toml", "scan_dirs = [" + dirs + "]\nscan_groups = " + groups + "\n");

  const std::uint64_t truth = last_name_bytes(chosen);
  const std::uint64_t slack = entries(chosen) * 4096;
  if (c.pick != Pick::ProjectsAndStore) EXPECT_LT(truth, 64 * 1024u) << "a project alone holds little of its own";

  // The JSON tells each target's part shared with outside: for a project, every package file.
  ProcessOutput scan = druvo({"scan", "--json"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  auto doc = nlohmann::json::parse(scan.out);
  ASSERT_EQ(doc["targets"].size(), chosen.size()) << scan.out;
  for (const auto& t : doc["targets"]) {
    const fs::path root = t["path"].get<std::string>();
    EXPECT_EQ(t["shared_bytes"].get<std::uint64_t>(), t["bytes"].get<std::uint64_t>() - last_name_bytes({root}))
        << root;
  }
  EXPECT_GT(doc["targets"][0]["shared_bytes"].get<std::uint64_t>(), 64 * 1024u);

  ProcessOutput dry = druvo({"clean", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  std::string predicted = find(dry.out, "\nFrees (\\S+):");
  EXPECT_EQ(predicted, human_size(truth)) << dry.out;

  const std::uint64_t before = free_bytes();
  ProcessOutput clean = druvo({"clean"});
  const std::uint64_t after = free_bytes();
  ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
  EXPECT_EQ(find(clean.out, "Done: freed (\\S+) from " + std::to_string(chosen.size()) + " dirs"), human_size(truth))
      << clean.out;
  for (const fs::path& gone : chosen) EXPECT_FALSE(fs::exists(gone)) << gone;

  // Everything but the free space was checked; a test that could not compare it says so.
  if (volume_.skip_reason()) GTEST_SKIP() << "free space not compared: " << *volume_.skip_reason();
  // Folders' own blocks are freed too and sizes leave them out: at most one block per entry.
  ASSERT_GE(after, before);
  EXPECT_GE(after - before + 4096, truth) << "gained " << (after - before) << ", predicted " << truth;
  EXPECT_LE(after - before, truth + slack) << "gained " << (after - before) << ", predicted " << truth;
}

INSTANTIATE_TEST_SUITE_P(Layouts, HardLinks,
                         ::testing::Values(Case{Maker::ByHand, Pick::OneProject}, Case{Maker::ByHand, Pick::BothProjects},
                                           Case{Maker::ByHand, Pick::ProjectsAndStore},
                                           Case{Maker::Pnpm, Pick::OneProject}, Case{Maker::Pnpm, Pick::BothProjects},
                                           Case{Maker::Pnpm, Pick::ProjectsAndStore}),
                         case_name);

}  // namespace
}  // namespace druvo
