#include "core/read_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(ReadWholeFile, ReadsUpToTheLimitAndRefusesMore) {
  TempDir tmp;
  write_file(tmp / "at", std::string(SMALL_FILE_LIMIT, 'x'));
  write_file(tmp / "over", std::string(SMALL_FILE_LIMIT + 1, 'x'));
  Result<std::string> at = read_whole_file(tmp / "at");
  ASSERT_TRUE(at);
  EXPECT_EQ(at->size(), SMALL_FILE_LIMIT);
  EXPECT_EQ(read_whole_file(tmp / "over").error(), FILE_TOO_LARGE);
  EXPECT_EQ(read_whole_file(tmp / "at", 10).error(), FILE_TOO_LARGE);
}

// A 100 GB sparse file takes no space on disk; reserving its size used to end in bad_alloc.
TEST(ReadWholeFile, AHugeSparseFileIsRefusedWithoutReadingIt) {
  TempDir tmp;
  write_file(tmp / "huge", "");
  fs::resize_file(tmp / "huge", 100ull << 30);
  EXPECT_EQ(read_whole_file(tmp / "huge").error(), FILE_TOO_LARGE);
}

// A file whose size says nothing (the kernel's own files read as size 0) is still bounded.
TEST(ReadWholeFile, AFileLargerThanItsStatedSizeIsCutOffAtTheLimit) {
  Result<std::string> r = read_whole_file("/proc/self/maps", 16);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), FILE_TOO_LARGE);
}

}  // namespace
}  // namespace druvo
