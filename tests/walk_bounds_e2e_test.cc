// Runs the built `druvo` over a home where a FUSE file system (bindfs) is mounted below the scan
// root and its daemon is stopped, as a network share whose server went away: every look inside
// it would wait forever. The scan ends all the same, names nothing inside the mount and says what
// it left out, whether the mount lies below a root or is a root itself.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/druvo_home.h"
#include "tests/support/btrfs_volume.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace druvo {
namespace {

namespace fs = std::filesystem;
using druvo::testing::ProcessOutput;
using druvo::testing::write_file;

bool mounted_at(const fs::path& dir) {
  std::ifstream in("/proc/self/mountinfo");
  std::string want = " " + fs::canonical(dir).string() + " ";
  for (std::string line; std::getline(in, line);)
    if (line.find(want) != std::string::npos) return true;
  return false;
}

// bindfs of `from` at `to`, run in the foreground so that its process is known, stopped on
// request, and always let go of: woken, killed and the mount detached, whatever the test did.
class StoppedFuse {
 public:
  StoppedFuse(const fs::path& from, const fs::path& to) : to_(to) {
    std::optional<fs::path> bindfs = testing::find_tool("bindfs");
    if (!bindfs) {
      why_ = "bindfs is not installed (scripts/setup.sh installs it)";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      why_ = "no usable /dev/fuse";
      return;
    }
    std::vector<std::string> args = {bindfs->string(), "-f", from.string(), to.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      why_ = "bindfs did not start";
      return;
    }
    for (int i = 0; i < 200 && !mounted_at(to); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!mounted_at(to)) {
      why_ = "bindfs did not mount";
      return;
    }
    ::kill(pid_, SIGSTOP);
  }
  ~StoppedFuse() {
    if (pid_ > 0) {
      ::kill(pid_, SIGCONT);
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::string cmd = "umount -l '" + to_.string() + "' 2>/dev/null";
    [[maybe_unused]] int ignored = std::system(cmd.c_str());
  }
  StoppedFuse(const StoppedFuse&) = delete;
  StoppedFuse& operator=(const StoppedFuse&) = delete;

  const std::optional<std::string>& why_not() const { return why_; }

 private:
  fs::path to_;
  pid_t pid_ = -1;
  std::optional<std::string> why_;
};

class WalkBoundsE2E : public druvo::testing::DruvoHome {
 protected:
  WalkBoundsE2E() : DruvoHome("e2e-bounds") {}

  void SetUp() override {
    write_file(home / "src/free/package.json", "{}");
    write_file(home / "src/free/node_modules/react/index.js", "react");
    write_file(home / "shared/proj/package.json", "{}");
    write_file(home / "shared/proj/node_modules/x/index.js", "theirs");
    fs::create_directories(home / "src/box");
    // The search for pinned toolchains looks below the roots too.
    write_file(home / ".rustup/settings.toml", "default_toolchain = \"stable\"\n");
  }

  void configure(const std::string& scan_dirs, const std::string& exclude_dirs) {
    write_file(home / ".config/druvo/config.toml",
               "scan_dirs = " + scan_dirs + "\nexclude_dirs = " + exclude_dirs + "\n");
  }

  // `druvo scan` with a deadline far beyond what the scan should take: a scan that waits on the
  // stopped daemon is killed and fails the test instead of hanging it.
  ProcessOutput scan() {
    std::string h = home.path().string();
    std::optional<fs::path> timeout = testing::find_tool("timeout");
    if (!timeout) return ProcessOutput{-1, "", "coreutils' timeout is missing"};
    return testing::run_process({timeout->string(), "-s", "KILL", "120", DRUVO_BIN, "scan"},
                                {"HOME=" + h, "CARGO_HOME=" + h + "/.cargo", "RUSTUP_HOME=" + h + "/.rustup",
                                 "DRUVO_TMP_DIR=" + h + "/tmp",
                                 // In the sanitizer build, the leak check at exit stops every thread
                                 // first, and the helper still waiting on the stopped daemon never
                                 // stops: the check, not the scan, would hold the exit forever.
                                 "ASAN_OPTIONS=detect_leaks=0"},
                                home.path());
  }
};

TEST_F(WalkBoundsE2E, AStoppedFuseMountBelowOrAsARootNeverHoldsTheScan) {
  StoppedFuse fuse(home / "shared", home / "src/box");
  if (fuse.why_not()) GTEST_SKIP() << *fuse.why_not();
  const std::string box = (home / "src/box").string();

  // Below the root: not entered, and said so.
  configure("[\"~/src\"]", "[]");
  ProcessOutput below = scan();
  EXPECT_EQ(below.status, 0) << below.err;
  EXPECT_NE(below.out.find("free/node_modules"), std::string::npos) << below.out;
  EXPECT_EQ(below.out.find("box"), std::string::npos) << below.out;
  EXPECT_NE(below.err.find("not searched: " + box + " (fuse mounted there)"), std::string::npos) << below.err;

  // Excluded as well: left out without a word, and still never looked at.
  configure("[\"~/src\"]", "[\"~/src/box\"]");
  ProcessOutput excluded = scan();
  EXPECT_EQ(excluded.status, 0) << excluded.err;
  EXPECT_NE(excluded.out.find("free/node_modules"), std::string::npos) << excluded.out;
  EXPECT_EQ(excluded.out.find("box"), std::string::npos) << excluded.out;
  EXPECT_EQ(excluded.err.find("box"), std::string::npos) << excluded.err;

  // A root itself: it does not answer, and the scan goes on without it.
  configure("[\"~/src\", \"~/src/box\"]", "[]");
  ProcessOutput root = scan();
  EXPECT_EQ(root.status, 0) << root.err;
  EXPECT_NE(root.out.find("free/node_modules"), std::string::npos) << root.out;
  EXPECT_EQ(root.out.find("box"), std::string::npos) << root.out;
  EXPECT_NE(root.err.find("not answering: " + box + "\n"), std::string::npos) << root.err;
}

}  // namespace
}  // namespace druvo
