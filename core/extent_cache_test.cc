/*
 * Runs the extent cache against real directories, because a lookup stats the path and compares its
 * modification time with the one kept. The fixture stores one entry under a chosen directory time,
 * size and reported time, and the tests look it up unchanged, with one fact altered, replaced or
 * forgotten. The cache lives as long as the process, so the fixture drops its entry after each
 * test.
 */
#include "core/extent_cache.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const TargetExtents READ{{{4096, 8192}, {65536, 4096}}, 512};
const Timestamp MODIFIED{1'700'000'000, 250};

class ExtentCache : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(target_);
    // Must come before put_extents, which keeps the directory time it finds at that moment.
    testing::set_mtime(target_, 1'600'000'000);
    extent_cache::put_extents(target_, 12345, MODIFIED, READ);
  }
  void TearDown() override { extent_cache::forget(target_); }

  TempDir tmp_{"kept"};
  fs::path target_ = tmp_ / "target";
};

TEST_F(ExtentCache, AnswersWhatWasKeptForAnUnchangedTarget) {
  EXPECT_EQ(extent_cache::extents_of(target_, 12345, MODIFIED), READ);
}

TEST_F(ExtentCache, AnswersNothingOnceAFactChanged) {
  EXPECT_FALSE(extent_cache::extents_of(target_, 12346, MODIFIED)) << "size";
  EXPECT_FALSE(extent_cache::extents_of(target_, 12345, Timestamp{MODIFIED.secs, 251})) << "reported time";
  EXPECT_FALSE(extent_cache::extents_of(tmp_ / "other", 12345, MODIFIED)) << "another path";
  // Comes last, since a changed directory time alone would make the lookups above miss.
  testing::set_mtime(target_, 1'600'000'001);
  EXPECT_FALSE(extent_cache::extents_of(target_, 12345, MODIFIED)) << "directory time";
}

TEST_F(ExtentCache, ReplacesAnEntryWhenReadAgain) {
  testing::set_mtime(target_, 1'600'000'001);
  const TargetExtents again{{{1, 2}}, 0};
  extent_cache::put_extents(target_, 12345, MODIFIED, again);
  EXPECT_EQ(extent_cache::extents_of(target_, 12345, MODIFIED), again);
}

TEST_F(ExtentCache, ForgetDropsTheEntry) {
  extent_cache::forget(target_);
  EXPECT_FALSE(extent_cache::extents_of(target_, 12345, MODIFIED));
  extent_cache::forget(target_);  // forgetting twice is harmless
}

TEST_F(ExtentCache, AnUndecidableLookupAnswersNothing) {
  EXPECT_FALSE(extent_cache::extents_of(target_, 12345, Timestamp{-1, 0})) << "before the epoch";
  const fs::path gone = tmp_ / "gone";
  fs::create_directory(gone);
  // Stored while the directory exists, as nothing is kept otherwise. After the removal the entry
  // is still in the map, but the failing stat ends the lookup first.
  extent_cache::put_extents(gone, 1, MODIFIED, READ);
  fs::remove(gone);
  EXPECT_FALSE(extent_cache::extents_of(gone, 1, MODIFIED)) << "missing directory";
}

}  // namespace
}  // namespace druvo
