/*
 * Feeds FileRunReader made-up answers and checks when it stops, where it would ask next and what
 * it adds to TargetExtents. Extents are built with two small helpers and passed to take() in
 * batches. The reader carries its offset from one batch to the next, so the order of the take()
 * calls matters.
 */
#include "core/extent_runs.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/saturating.h"

namespace druvo {
namespace {

MappedExtent at(std::uint64_t logical, std::uint64_t physical, std::uint64_t length) {
  MappedExtent e;
  e.logical = logical;
  e.physical = physical;
  e.length = length;
  return e;
}

MappedExtent last(MappedExtent e) {
  e.last = true;
  return e;
}

TEST(FileRunReader, AsksAgainFromTheEndOfAFullAnswerUntilTheLastFlag) {
  TargetExtents out;
  FileRunReader reader(12288);
  EXPECT_EQ(reader.next(), 0u);
  std::vector<MappedExtent> first = {at(0, 1000, 4096), at(4096, 9000, 4096)};
  reader.take(first, out);
  EXPECT_FALSE(reader.done());
  // The furthest end seen, 4096 + 4096, becomes the next offset. It is short of 12288 and no
  // extent was flagged as last, so the reader goes on.
  EXPECT_EQ(reader.next(), 8192u);
  std::vector<MappedExtent> second = {last(at(8192, 20000, 4096))};
  reader.take(second, out);
  EXPECT_TRUE(reader.done());
  EXPECT_TRUE(reader.recorded());
  EXPECT_EQ(out.extents, (std::vector<PhysicalRun>{{1000, 4096}, {9000, 4096}, {20000, 4096}}));
  EXPECT_EQ(out.unresolved, 0u);
}

TEST(FileRunReader, StopsAtTheFileLengthWithoutALastFlag) {
  TargetExtents out;
  FileRunReader reader(4096);
  std::vector<MappedExtent> batch = {at(0, 500, 4096)};
  reader.take(batch, out);
  EXPECT_TRUE(reader.done());
  EXPECT_EQ(out.extents.size(), 1u);
}

TEST(FileRunReader, AnEmptyAnswerMeansTheRestIsAHole) {
  TargetExtents out;
  FileRunReader reader(1 << 20);
  std::vector<MappedExtent> batch = {at(0, 500, 4096)};
  reader.take(batch, out);
  ASSERT_FALSE(reader.done());
  // The offset stands at 4096 and an empty batch leaves it there; that lack of progress is what
  // ends the file.
  reader.take({}, out);
  EXPECT_TRUE(reader.done());
  EXPECT_EQ(out.extents, (std::vector<PhysicalRun>{{500, 4096}}));
}

TEST(FileRunReader, AFullySparseFileRecordsNothing) {
  TargetExtents out;
  FileRunReader reader(1 << 20);
  reader.take({}, out);
  EXPECT_TRUE(reader.done());
  EXPECT_FALSE(reader.recorded());
  EXPECT_TRUE(out.extents.empty());
}

TEST(FileRunReader, AnExtentWithoutAddressEndsTheFileAndKeepsWhatWasRead) {
  struct Case {
    const char* name;
    MappedExtent second;
  };
  MappedExtent delayed = at(4096, 0, 4096);
  delayed.no_address = true;
  MappedExtent empty = at(4096, 7000, 0);
  for (const Case& c : {Case{"no address", delayed}, Case{"zero length", empty}}) {
    SCOPED_TRACE(c.name);
    TargetExtents out;
    FileRunReader reader(3 * 4096);
    // The third extent is well formed, yet must not be recorded: take() returns at the second
    // without looking further.
    std::vector<MappedExtent> batch = {at(0, 500, 4096), c.second, at(8192, 9000, 4096)};
    reader.take(batch, out);
    EXPECT_TRUE(reader.done());
    EXPECT_TRUE(reader.recorded());
    EXPECT_EQ(out.extents, (std::vector<PhysicalRun>{{500, 4096}}));
  }
}

TEST(FileRunReader, DelayedAllocationFirstRecordsNothing) {
  TargetExtents out;
  FileRunReader reader(4096);
  MappedExtent delayed = last(at(0, 0, 4096));
  // The missing address is checked before anything is recorded, so the extent leaves no trace
  // although it covers the whole file.
  delayed.no_address = true;
  std::vector<MappedExtent> batch = {delayed};
  reader.take(batch, out);
  EXPECT_TRUE(reader.done());
  EXPECT_FALSE(reader.recorded());
}

TEST(FileRunReader, InlineDataCountsAsTheTargetsOwnBytes) {
  // btrfs answers device offset 0 for inline data; as a range it would collide with every other
  // inline file of every target.
  TargetExtents out;
  FileRunReader reader(100);
  MappedExtent inline_data = last(at(0, 0, 100));
  inline_data.inline_data = true;
  std::vector<MappedExtent> batch = {inline_data};
  // The length of 100 goes to unresolved and the device offset is not used, yet the file still
  // counts as recorded.
  reader.take(batch, out);
  EXPECT_TRUE(reader.done());
  EXPECT_TRUE(reader.recorded());
  EXPECT_TRUE(out.extents.empty());
  EXPECT_EQ(out.unresolved, 100u);
}

TEST(FileRunReader, AnExtentRepeatedFromAnEarlierAnswerIsNotTakenTwice) {
  TargetExtents out;
  FileRunReader reader(3 * 4096);
  std::vector<MappedExtent> first = {at(0, 500, 8192)};
  reader.take(first, out);
  // This question starts at 8192. The repeated extent ends exactly there, so it is skipped; the
  // next one ends at 12288 and is taken.
  std::vector<MappedExtent> again = {at(0, 500, 8192), last(at(8192, 9000, 4096))};
  reader.take(again, out);
  EXPECT_EQ(out.extents, (std::vector<PhysicalRun>{{500, 8192}, {9000, 4096}}));
}

TEST(FileRunReader, AnAnswerThatMakesNoProgressEndsTheFile) {
  TargetExtents out;
  FileRunReader reader(3 * 4096);
  std::vector<MappedExtent> first = {at(0, 500, 4096)};
  reader.take(first, out);
  reader.take(first, out);  // the same extent again: asking once more would loop forever
  EXPECT_TRUE(reader.done());
  EXPECT_EQ(out.extents.size(), 1u);
}

TEST(FileRunReader, AnExtentReachingPastTheLargestOffsetEndsTheFile) {
  TargetExtents out;
  FileRunReader reader(U64_MAX);
  // The end, U64_MAX - 10 + 4096, does not fit in 64 bits and is capped at U64_MAX, which ends the
  // file. The recorded run still keeps its full length of 4096.
  std::vector<MappedExtent> batch = {at(U64_MAX - 10, 500, 4096)};
  reader.take(batch, out);
  EXPECT_TRUE(reader.done());
  EXPECT_EQ(out.extents, (std::vector<PhysicalRun>{{500, 4096}}));
}

TEST(FileRunReader, AnEmptyFileAsksNothing) {
  // The constructor itself marks a file of length 0 as done, so a caller that tests done() first
  // never needs take().
  FileRunReader reader(0);
  EXPECT_TRUE(reader.done());
}

}  // namespace
}  // namespace druvo
