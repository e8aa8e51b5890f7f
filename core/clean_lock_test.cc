/*
 * Covers the choice of the lock's path, the taking and releasing of the lock, and the refusal line
 * for each outcome. The path cases are plain values; the others take real locks on files in a
 * temporary folder. Where the lock must be found taken, a `CleanLockHolder` holds it first and
 * `take_clean_lock` is called against it.
 */
#include "core/clean_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/clean_lock_holder.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using druvo::testing::CleanLockHolder;
using druvo::testing::TempDir;

TEST(CleanLockPath, RuntimeFolderFirstThenTheConfigurationFolder) {
  struct Case {
    const char* runtime_dir;
    std::optional<fs::path> home;
    std::optional<fs::path> want;
  };
  // An empty `runtime_dir` fails the test for a leading `/` just as a relative one does, and an
  // empty home counts as no home, so the last case has no path at all.
  const Case cases[] = {
      {"/run/user/1000", fs::path("/home/a"), fs::path("/run/user/1000/druvo/clean.lock")},
      {nullptr, fs::path("/home/a"), fs::path("/home/a/.config/druvo/clean.lock")},
      {"", fs::path("/home/a"), fs::path("/home/a/.config/druvo/clean.lock")},
      // Relative: not a runtime folder by the XDG rules.
      {"run", fs::path("/home/a"), fs::path("/home/a/.config/druvo/clean.lock")},
      {"/run/user/0", std::nullopt, fs::path("/run/user/0/druvo/clean.lock")},
      {nullptr, std::nullopt, std::nullopt},
      {nullptr, fs::path(), std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clean_lock_path(c.runtime_dir, c.home), c.want) << (c.runtime_dir ? c.runtime_dir : "(unset)");
}

TEST(CleanLock, MakesItsPrivateFolderAndIsTakenAgainOnceReleased) {
  TempDir dir;
  fs::path file = dir / "run/druvo/clean.lock";
  {
    // The block ends the first lock's life. An flock belongs to the open file description, so a
    // second `take_clean_lock` while `first` lived would get `CleanBusy` even within this process.
    CleanLockOutcome first = take_clean_lock(file);
    ASSERT_TRUE(std::holds_alternative<CleanLock>(first)) << clean_lock_refusal(first);
    EXPECT_EQ(clean_lock_refusal(first), "");
    struct stat st {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(testing::read_file(file), std::to_string(::getpid()) + "\n");
  }
  CleanLockOutcome again = take_clean_lock(file);
  EXPECT_TRUE(std::holds_alternative<CleanLock>(again)) << clean_lock_refusal(again);
}

TEST(CleanLock, SecondTakerIsToldWhoHoldsItUntilTheHolderEnds) {
  TempDir dir;
  fs::path file = dir / "druvo/clean.lock";
  CleanLockHolder other(file);
  ASSERT_TRUE(other.holding());
  pid_t holder = other.pid();

  CleanLockOutcome second = take_clean_lock(file);
  ASSERT_TRUE(std::holds_alternative<CleanBusy>(second));
  // The number is read back from the file and parsing stops at the newline, so "4242\n" would give
  // 4242.
  EXPECT_EQ(std::get<CleanBusy>(second).pid, holder);
  EXPECT_EQ(clean_lock_refusal(second),
            "another clean is running (pid " + std::to_string(holder) + "); nothing was removed");

  // A holder that ends, however it ends, leaves the lock free; its pid stays in the file unread.
  other.let_go();
  CleanLockOutcome third = take_clean_lock(file);
  EXPECT_TRUE(std::holds_alternative<CleanLock>(third)) << clean_lock_refusal(third);
}

TEST(CleanLock, HolderThatWroteNoPidIsStillAnotherClean) {
  TempDir dir;
  fs::path file = dir / "druvo/clean.lock";
  CleanLockHolder other(file);
  ASSERT_TRUE(other.holding());
  // As between a holder's flock and its writing the pid.
  fs::resize_file(file, 0);
  // Reading the emptied file gives no bytes, so `pid` stays unset and the refusal leaves out the
  // "(pid ...)" part.
  CleanLockOutcome second = take_clean_lock(file);
  ASSERT_TRUE(std::holds_alternative<CleanBusy>(second));
  EXPECT_EQ(clean_lock_refusal(second), "another clean is running; nothing was removed");
}

TEST(CleanLock, NeverThroughALinkAndAFolderItCannotMakeRemovesNothing) {
  TempDir dir;
  testing::write_file(dir / "elsewhere", "untouched");
  fs::create_directories(dir / "druvo");
  fs::create_symlink(dir / "elsewhere", dir / "druvo/clean.lock");
  // The existing `druvo` folder is accepted; it is the open with `O_NOFOLLOW` that fails, before
  // the truncation that would have emptied `elsewhere`.
  CleanLockOutcome linked = take_clean_lock(dir / "druvo/clean.lock");
  ASSERT_TRUE(std::holds_alternative<CleanLockFailed>(linked));
  EXPECT_TRUE(clean_lock_refusal(linked).ends_with("; nothing was removed")) << clean_lock_refusal(linked);
  EXPECT_EQ(testing::read_file(dir / "elsewhere"), "untouched");

  // A file where the folder should be.
  testing::write_file(dir / "plain", "");
  // The error from `create_directories` is ignored, so the failure reported is that of the `mkdir`
  // below `plain`.
  CleanLockOutcome blocked = take_clean_lock(dir / "plain/druvo/clean.lock");
  ASSERT_TRUE(std::holds_alternative<CleanLockFailed>(blocked));
  EXPECT_NE(std::get<CleanLockFailed>(blocked).message.find("could not take the clean lock"),
            std::string::npos);
}

TEST(CleanLock, DescriptorIsClosedOnExec) {
  TempDir dir;
  fs::path file = dir / "druvo/clean.lock";
  // `lock` has to stay alive while the program runs, or its descriptor would be closed anyway and
  // the check would prove nothing.
  CleanLockOutcome lock = take_clean_lock(file);
  ASSERT_TRUE(std::holds_alternative<CleanLock>(lock));
  // A program started now must not keep the lock: it sees no descriptor open on the file.
  testing::ProcessOutput r = testing::run_process({"/bin/ls", "-l", "/proc/self/fd/"});
  ASSERT_EQ(r.status, 0) << r.err;
  // `ls -l` prints what each descriptor link points to, so an inherited one would show the lock
  // file's path.
  EXPECT_EQ(r.out.find(file.string()), std::string::npos) << r.out;
}

}  // namespace
}  // namespace druvo
