// Sharing arithmetic on a real copy-on-write file system: reflinked files on a loop-mounted btrfs
// image share device ranges the way clones do on APFS.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/extent_cache.h"
#include "core/extents.h"
#include "core/reclaim.h"
#include "tests/support/btrfs_volume.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::BtrfsVolume;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

// Filters for `Reclaim::bytes`: one picks every target, the other only the one at position 0.
// Position is what decides, so the order of the `add_target` calls matters.
const TargetFilter EVERY = [](std::size_t, const TargetDir&) { return true; };
const TargetFilter FIRST = [](std::size_t i, const TargetDir&) { return i == 0; };

class OnBtrfs : public ::testing::Test {
 protected:
  // Skipping here keeps the test body from running, so the tests may take a mounted volume for
  // granted.
  void SetUp() override {
    if (volume_.skip_reason()) GTEST_SKIP() << "no btrfs volume: " << *volume_.skip_reason();
  }
  // Several tests reuse the name "A", so no cache entry for a target's path should outlive the
  // test that made it.
  void TearDown() override {
    for (const TargetDir& t : targets_) extent_cache::forget(t.path);
  }

  // A target on the volume; its size is irrelevant to the attribution.
  const TargetDir& add_target(const std::string& name) {
    targets_.push_back(TargetDir{volume_ / name, Timestamp{1'700'000'000, 0}, 1, TargetKind::Build});
    fs::create_directories(targets_.back().path);
    // The reference points into `targets_`, and the next call may reallocate that vector. Callers
    // therefore copy `path` out at once.
    return targets_.back();
  }

  // `read_target` changes the priority of its calling thread, so it runs on one that ends here.
  // The join comes before `out` is read.
  TargetExtents read(const fs::path& root) {
    TargetExtents out;
    std::thread([&] { out = read_target(root); }).join();
    return out;
  }

  BtrfsVolume volume_;
  std::vector<TargetDir> targets_;
};

TEST_F(OnBtrfs, TwoTargetsSharingACloneSplitIntoOwnAndSharedBytes) {
  const fs::path a = add_target("A").path, b = add_target("B").path;
  testing::write_bytes(a / "big.bin", MiB);
  testing::write_bytes(a / "own", 4 * KiB);
  testing::write_bytes(b / "nested/own", 4 * KiB);
  ASSERT_TRUE(testing::reflink_copy(a / "big.bin", b / "nested/clone.bin"));
  // Blocks still waiting for allocation have no device address, so without the sync the clone's
  // shared range might not show up.
  volume_.sync();

  auto r = Reclaim::measure(targets_);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->attribution.exclusive, (std::vector<std::uint64_t>{4 * KiB, 4 * KiB}));
  using Shared = decltype(Attribution::shared);
  EXPECT_EQ(r->attribution.shared, (Shared{{{0, 1}, MiB}}));
  // Selecting both frees 4 KiB + 4 KiB + the 1 MiB they share. Selecting only A frees its own 4
  // KiB, because B still holds the clone.
  EXPECT_EQ(r->bytes(targets_, EVERY), MiB + 8 * KiB);
  EXPECT_EQ(r->bytes(targets_, FIRST), 4 * KiB);
}

TEST_F(OnBtrfs, ACloneInsideOneTargetCountsOnceAsItsOwn) {
  const fs::path a = add_target("A").path;
  testing::write_bytes(a / "big.bin", MiB);
  ASSERT_TRUE(testing::reflink_copy(a / "big.bin", a / "copy/big.bin"));
  volume_.sync();
  TargetExtents t = read(a);
  EXPECT_EQ(t.extents.size(), 2u) << "both files answer the same range";
  EXPECT_EQ(combine({t}).exclusive, std::vector<std::uint64_t>{MiB});
}

TEST_F(OnBtrfs, TargetsSharingNothingFreeTheSumOfTheirAllocatedSizes) {
  std::vector<std::uint64_t> allocated;
  for (const char* name : {"one", "two", "three"}) {
    const fs::path root = add_target(name).path;
    // The odd length makes the allocated size differ from the file length, so the expected values
    // come from `allocated_bytes` and not from the lengths written.
    testing::write_bytes(root / "data", 200 * KiB + 3);
    testing::write_bytes(root / "small", 100);  // kept inline in metadata
    allocated.push_back(0);
  }
  volume_.sync();
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    allocated[i] = testing::allocated_bytes(targets_[i].path / "data") +
                   testing::allocated_bytes(targets_[i].path / "small");
    sum += allocated[i];
  }
  auto r = Reclaim::measure(targets_);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->attribution.exclusive, allocated);
  EXPECT_TRUE(r->attribution.shared.empty())
      << "inline data has no device range of its own and must not look shared";
  EXPECT_EQ(r->bytes(targets_, EVERY), sum);
}

TEST_F(OnBtrfs, FilesNotYetWrittenOutCountTheirAllocatedBytes) {
  const fs::path a = add_target("A").path;
  testing::write_bytes(a / "pending", 64 * KiB);  // no sync: delayed allocation, no address yet
  // The kernel may or may not have placed the file by now. Adding runs and unresolved bytes gives
  // the allocated size in either case.
  TargetExtents t = read(a);
  std::uint64_t bytes = t.unresolved;
  for (const auto& [offset, length] : t.extents) bytes += length;
  EXPECT_EQ(bytes, testing::allocated_bytes(a / "pending"));
}

}  // namespace
}  // namespace druvo
