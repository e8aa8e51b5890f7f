/*
 * Runs real system programs through run and checks what comes back: both streams, the exit code or
 * signal, the environment, the working folder and start failures. A program that starts and then
 * fails is still an ok Result; only one that could not be started is an error.
 */
#include "core/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/temp_dir.h"

namespace druvo::process {
namespace {

TEST(ChildProcess, MegabytesOnBothStreamsDoNotDeadlock) {
  // stderr is written first and is far larger than a pipe's buffer: a reader that waited for
  // stdout alone would block forever.
  Result<Output> r =
      run("/bin/sh",
          {"-c", "head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr '\\0' o"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->success());
  EXPECT_EQ(r->err.size(), 3000000u);
  EXPECT_EQ(r->out.size(), 2000000u);
  // Sizes alone would not show bytes that landed in the wrong stream; each stream is filled with
  // its own letter for this.
  EXPECT_EQ(r->out.find_first_not_of('o'), std::string::npos);
}

TEST(ChildProcess, ArgumentsReachTheProgramVerbatim) {
  // printf repeats its format for each argument, so the bars show where each one ended. The last,
  // empty argument still yields a bar of its own. A shell would have expanded or run some of
  // these.
  Result<Output> r = run("/usr/bin/printf", {"%s|", "a b", "$(echo x)", ";rm -rf /", "*", ""});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "a b|$(echo x)|;rm -rf /|*||");
}

TEST(ChildProcess, StandardInputIsEmpty) {
  // With no arguments cat copies its input, so it ends at once only if that input is at its end.
  Result<Output> r = run("/bin/cat", {});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->success());
  EXPECT_EQ(r->out, "");
}

TEST(ChildProcess, ExitCodeAndSignalAreReported) {
  Result<Output> code = run("/bin/sh", {"-c", "echo bad >&2; exit 7"});
  ASSERT_TRUE(code.ok());
  EXPECT_FALSE(code->success());
  EXPECT_EQ(code->exit_code, 7);
  EXPECT_EQ(code->signal, 0);
  EXPECT_EQ(code->err, "bad\n");

  // The shell kills itself by its own process id; what it wrote before is still in the pipe and
  // must be returned.
  Result<Output> killed = run("/bin/sh", {"-c", "echo partial; kill -KILL $$"});
  ASSERT_TRUE(killed.ok());
  EXPECT_FALSE(killed->success());
  EXPECT_EQ(killed->signal, SIGKILL);
  EXPECT_EQ(killed->out, "partial\n");
}

TEST(ChildProcess, EnvironmentEntriesAreAddedOrReplaced) {
  testing::ScopedEnv keep("DRUVO_PROCESS_TEST_KEEP", "kept");
  testing::ScopedEnv old("DRUVO_PROCESS_TEST_SET", "old");
  Result<Output> r =
      run("/usr/bin/env", {}, {{"DRUVO_PROCESS_TEST_SET", "new"}, {"DRUVO_PROCESS_TEST_ADD", "a=b"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(r->out.find("DRUVO_PROCESS_TEST_KEEP=kept\n"), std::string::npos);
  EXPECT_NE(r->out.find("DRUVO_PROCESS_TEST_SET=new\n"), std::string::npos);
  // A leftover old entry beside the new one would make the value depend on which the program finds
  // first.
  EXPECT_EQ(r->out.find("DRUVO_PROCESS_TEST_SET=old"), std::string::npos);
  EXPECT_NE(r->out.find("DRUVO_PROCESS_TEST_ADD=a=b\n"), std::string::npos);
}

TEST(ChildProcess, DroppedVariablesAreLeftOut) {
  testing::ScopedEnv keep("DRUVO_PROCESS_TEST_KEEP", "kept");
  testing::ScopedEnv gone("DRUVO_PROCESS_TEST_GONE", "inherited");
  Result<Output> r = run("/usr/bin/env", {}, {}, {}, {"DRUVO_PROCESS_TEST_GONE"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(r->out.find("DRUVO_PROCESS_TEST_KEEP=kept\n"), std::string::npos);
  EXPECT_EQ(r->out.find("DRUVO_PROCESS_TEST_GONE"), std::string::npos) << r->out;
}

TEST(ChildProcess, ProgramThatCannotStartIsAnError) {
  testing::TempDir t;
  Result<Output> missing = run(t / "nowhere", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // The folder exists, so the lookup succeeds, but executing a directory is refused with error 13.
  Result<Output> folder = run(t.path(), {});
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Permission denied (os error 13)");
}

TEST(ChildProcess, RunsInTheGivenFolderWithoutMovingTheCaller) {
  testing::TempDir t;
  std::filesystem::path before = std::filesystem::current_path();
  Result<Output> r = run("/bin/pwd", {}, {}, t.path());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, t.path().string() + "\n");
  EXPECT_EQ(std::filesystem::current_path(), before);

  // The program exists here; the error comes from entering the folder, which happens in the child
  // before exec.
  Result<Output> gone = run("/bin/pwd", {}, {}, t / "nowhere");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace druvo::process
