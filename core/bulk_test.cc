#include "core/bulk.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/dir_id.h"
#include "core/mounts.h"
#include "tests/support/temp_dir.h"
#include "tests/support/size_trees.h"

namespace druvo {
namespace {

using testing::TempDir;

// A getattrlistbulk record as the kernel packs it, with every field open to corruption.
struct RecordSpec {
  std::uint32_t common = 0x80000409;
  std::uint32_t volume = 0;
  std::uint32_t dir = 0;
  std::uint32_t file = 0x4;
  std::uint32_t fork = 0;
  std::uint32_t type = bulk::TYPE_REGULAR;
  std::int64_t secs = 1'700'000'000;
  std::uint64_t nanos = 5;
  std::uint32_t mount_status = 0;
  std::uint64_t alloc = 4096;
  std::string name = std::string("a.txt") + '\0';
  std::optional<std::int32_t> name_offset;  // default: right after the fixed fields
  std::optional<std::uint32_t> name_len;    // default: the name's size
  std::optional<std::uint32_t> length;      // default: the packed size
};

template <typename T>
void put(std::vector<unsigned char>& b, std::size_t at, T v) {
  if (b.size() < at + sizeof v) b.resize(at + sizeof v);
  std::memcpy(b.data() + at, &v, sizeof v);
}

std::vector<unsigned char> pack(const RecordSpec& s) {
  std::vector<unsigned char> b;
  put(b, 4, s.common);
  put(b, 8, s.volume);
  put(b, 12, s.dir);
  put(b, 16, s.file);
  put(b, 20, s.fork);
  put(b, 32, s.type);
  put(b, 36, s.secs);
  put(b, 44, s.nanos);
  std::size_t at = 52;
  if (s.dir & 0x4) put(b, at, s.mount_status), at += 4;
  if (s.file & 0x4) put(b, at, s.alloc), at += 8;
  put(b, 24, s.name_offset.value_or(static_cast<std::int32_t>(at - 24)));
  put(b, 28, s.name_len.value_or(static_cast<std::uint32_t>(s.name.size())));
  b.resize(at + s.name.size());
  std::memcpy(b.data() + at, s.name.data(), s.name.size());
  b.resize((b.size() + 7) / 8 * 8);
  put(b, 0, s.length.value_or(static_cast<std::uint32_t>(b.size())));
  return b;
}

RecordSpec directory(std::string name) {
  RecordSpec s;
  s.type = bulk::TYPE_DIRECTORY;
  s.dir = 0x4;
  s.file = 0;
  s.name = name + '\0';
  return s;
}

RecordSpec symlink_entry(std::string name) {
  RecordSpec s;
  s.type = bulk::TYPE_SYMLINK;
  s.file = 0;
  s.name = name + '\0';
  return s;
}

// A decoded record together with the bytes its name points into.
struct Decoded {
  std::vector<unsigned char> bytes;
  std::optional<bulk::Record> record;
  explicit operator bool() const { return record.has_value(); }
  const bulk::Record* operator->() const { return &*record; }
};

Decoded decode(const RecordSpec& s) {
  Decoded d{pack(s), std::nullopt};
  d.record = bulk::decode_record(d.bytes.data(), d.bytes.size(), 0);
  return d;
}

TEST(BulkTimestamp, RejectsNanosecondsBeyondOneSecond) {
  EXPECT_EQ(bulk::timestamp(-5, 999'999'999), (Timestamp{-5, 999'999'999}));
  EXPECT_EQ(bulk::timestamp(0, 1'000'000'000), std::nullopt);
  EXPECT_EQ(bulk::timestamp(0, static_cast<std::uint64_t>(-1)), std::nullopt);
}

TEST(BulkRecord, DecodesFileDirectoryAndLink) {
  auto file = decode(RecordSpec{});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->name, "a.txt");
  EXPECT_EQ(file->alloc_size, 4096u);
  EXPECT_EQ(file->modified, (Timestamp{1'700'000'000, 5}));

  auto dir = decode(directory("sub"));
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->name, "sub");
  EXPECT_EQ(dir->mount_status, 0u);

  auto link = decode(symlink_entry("ln"));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->alloc_size, std::nullopt);

  RecordSpec no_nul;  // a name without its trailing NUL is taken as it is
  no_nul.name = "plain";
  auto plain = decode(no_nul);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->name, "plain");

  RecordSpec unflagged;  // the "returned attributes" bit may be absent from the common word
  unflagged.common = 0x409;
  EXPECT_TRUE(decode(unflagged));
}

TEST(BulkRecord, RejectsEveryMalformedRecord) {
  struct Case {
    const char* what;
    RecordSpec spec;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, auto change, RecordSpec base = RecordSpec{}) {
    change(base);
    cases.push_back({what, base});
  };
  add("record shorter than the fixed fields", [](RecordSpec& s) { s.length = 48; });
  add("record longer than the buffer", [](RecordSpec& s) { s.length = 4096; });
  add("common attributes differ", [](RecordSpec& s) { s.common = 0x80000401; });
  add("extra common attribute", [](RecordSpec& s) { s.common = 0x8000040B; });
  add("volume attributes returned", [](RecordSpec& s) { s.volume = 1; });
  add("fork attributes returned", [](RecordSpec& s) { s.fork = 2; });
  add("unknown directory attribute", [](RecordSpec& s) { s.dir = 0x8; });
  add("unknown file attribute", [](RecordSpec& s) { s.file = 0x6; });
  add("name offset before the record", [](RecordSpec& s) { s.name_offset = -25; });
  add("name inside the fixed fields", [](RecordSpec& s) { s.name_offset = 4; });
  add("name past the record end", [](RecordSpec& s) { s.name_len = 200; });
  add("name length wrapping 32 bits", [](RecordSpec& s) { s.name_len = 0xFFFFFFFF; });
  add("empty name", [](RecordSpec& s) { s.name = std::string(1, '\0'); });
  add("name '.'", [](RecordSpec& s) { s.name = std::string(".") + '\0'; });
  add("name '..'", [](RecordSpec& s) { s.name = std::string("..") + '\0'; });
  add("name holding a NUL", [](RecordSpec& s) { s.name = std::string("a\0b", 3) + '\0'; });
  add("name holding a slash", [](RecordSpec& s) { s.name = std::string("a/b") + '\0'; });
  add("nanoseconds out of range", [](RecordSpec& s) { s.nanos = 1'000'000'000; });
  add("file without allocated size", [](RecordSpec& s) { s.file = 0; });
  add("file carrying a mount status", [](RecordSpec& s) { s.dir = 0x4; });
  add("directory without mount status", [](RecordSpec& s) { s.dir = 0; }, directory("d"));
  add("directory that is a mount point", [](RecordSpec& s) { s.mount_status = 1; }, directory("d"));
  add("mount status beyond a 52-byte record", [](RecordSpec& s) { s.length = 52; }, directory("d"));
  add("allocated size beyond the record", [](RecordSpec& s) { s.length = 56; });
  for (const Case& c : cases) {
    auto b = pack(c.spec);
    // A record claiming to be shorter than what was packed gets a buffer of exactly that size, so
    // that a read past its end would leave the buffer (and show under a sanitizer).
    if (c.spec.length && *c.spec.length < b.size()) b.resize(std::max<std::size_t>(*c.spec.length, 4));
    EXPECT_FALSE(bulk::decode_record(b.data(), b.size(), 0)) << c.what;
  }
  unsigned char three[3] = {};
  EXPECT_FALSE(bulk::decode_record(three, 3, 0)) << "no room for the length";
  auto ok = pack(RecordSpec{});
  EXPECT_FALSE(bulk::decode_record(ok.data(), ok.size(), ok.size() + 8)) << "offset past the buffer";
}

TEST(BulkRecord, NameBoundsAreCheckedAgainstTheRecordNotTheBuffer) {
  unsigned char rec[80] = {};
  std::memcpy(rec + 60, "name", 4);
  // The name starts exactly at the end of the fixed fields and ends at the record end.
  EXPECT_EQ(bulk::record_name(rec, 64, 60, 36, 4), "name");
  EXPECT_EQ(bulk::record_name(rec, 63, 60, 36, 4), std::nullopt);
  EXPECT_EQ(bulk::record_name(rec, 64, 61, 36, 4), std::nullopt);
  EXPECT_EQ(bulk::record_name(rec, 64, 0, -24, 0), std::nullopt);  // empty
}

TEST(BulkRecord, FoldsRecordsIntoFound) {
  RecordSpec old_file;
  old_file.name = std::string("old") + '\0';
  old_file.secs = 100;
  old_file.alloc = 8192;
  RecordSpec fifo;  // neither file, directory nor link: counted, but not a content time
  fifo.type = 7;
  fifo.secs = 300;
  fifo.alloc = 512;
  RecordSpec link = symlink_entry("ln");
  link.secs = 400;
  RecordSpec sub = directory("sub");
  sub.secs = 200;
  std::vector<unsigned char> buffer;
  for (const RecordSpec& s : {old_file, sub, fifo, link}) {
    auto b = pack(s);
    buffer.insert(buffer.end(), b.begin(), b.end());
  }

  Found found;
  ASSERT_TRUE(bulk::fold_records(buffer.data(), buffer.size(), 4, "/p", found));
  EXPECT_EQ(found.bytes, 8192u + 512u);
  EXPECT_EQ(found.subdirs, std::vector<std::filesystem::path>{"/p/sub"});
  EXPECT_EQ(found.modified->secs, 400);           // the link's time counts
  EXPECT_EQ(found.content_modified->secs, 100);  // only regular files

  // Saturating sums: two huge allocations stop at the largest value.
  RecordSpec huge;
  huge.alloc = U64_MAX - 1;
  auto h = pack(huge);
  std::vector<unsigned char> two(h);
  two.insert(two.end(), h.begin(), h.end());
  Found big;
  ASSERT_TRUE(bulk::fold_records(two.data(), two.size(), 2, "/p", big));
  EXPECT_EQ(big.bytes, U64_MAX);

  // One bad record declines the batch; a count beyond the buffer is a bad record.
  Found any;
  EXPECT_FALSE(bulk::fold_records(buffer.data(), buffer.size(), 5, "/p", any));
}

// ---- The Linux reader on real trees ----

TEST(BulkReadDir, ReadsEntriesWithExactAllocatedSizes) {
  TempDir tmp;
  const auto root = tmp / "root";
  testing::write_bytes(root / "a.bin", 10000);
  testing::write_bytes(root / "b.bin", 1);
  testing::write_file(root / "empty");
  testing::write_bytes(root / "sub" / "deep.bin", 50000);  // below: not counted here
  std::filesystem::create_directory(root / "sub2");
  std::filesystem::create_symlink(root / "a.bin", root / "link");
  std::filesystem::create_hard_link(root / "a.bin", root / "hard");
  testing::write_file(root / std::string("bad\xff\xfename"), "x");
  testing::set_mtime(root / "b.bin", 2'000'000'000);
  testing::set_mtime(root / "link", 2'100'000'000);
  testing::set_mtime(root / "sub2", 2'200'000'000);

  auto found = bulk::read_dir(root, bulk::BUFFER_SIZE);
  ASSERT_TRUE(found);
  using testing::allocated;
  // A file with two names is handed over apart, once per name, for the walk to count once.
  EXPECT_EQ(found->bytes, allocated(root / "b.bin") + allocated(root / "empty") +
                              allocated(root / std::string("bad\xff\xfename")));
  ASSERT_EQ(found->linked.size(), 2u);
  EXPECT_EQ(found->linked[0].ino, found->linked[1].ino);
  EXPECT_EQ(found->linked[0].bytes, allocated(root / "a.bin"));
  std::vector<std::filesystem::path> subdirs = found->subdirs;
  std::sort(subdirs.begin(), subdirs.end());
  EXPECT_EQ(subdirs, (std::vector<std::filesystem::path>{root / "sub", root / "sub2"}));
  EXPECT_EQ(found->modified, (Timestamp{2'200'000'000, 0}));
  EXPECT_EQ(found->content_modified, (Timestamp{2'000'000'000, 0}));
  EXPECT_FALSE(found->failed);
}

TEST(BulkReadDir, ASmallBufferStillReadsEveryEntry) {
  TempDir tmp;
  std::uint64_t expected = 0;
  for (int i = 0; i < 300; ++i) {
    auto p = tmp / ("file-with-a-long-name-" + std::to_string(i));
    testing::write_bytes(p, 100 + i * 50);
    expected += testing::allocated(p);
  }
  auto found = bulk::read_dir(tmp.path(), 64);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->bytes, expected);
}

TEST(BulkReadDir, EmptyDirectoryHasItsOwnTimeAndNoContentTime) {
  TempDir tmp;
  testing::set_mtime(tmp.path(), 1'234'567'890);
  auto found = bulk::read_dir(tmp.path(), bulk::BUFFER_SIZE);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->bytes, 0u);
  EXPECT_TRUE(found->subdirs.empty());
  EXPECT_EQ(found->modified, (Timestamp{1'234'567'890, 0}));
  EXPECT_EQ(found->content_modified, std::nullopt);
}

TEST(BulkReadDir, DeclinesWhatOnlyThePortableReaderMayRead) {
  TempDir tmp;
  testing::write_file(tmp / "dir" / "f", "x");
  testing::write_file(tmp / "file", "x");
  std::filesystem::create_directory_symlink(tmp / "dir", tmp / "link");
  EXPECT_FALSE(bulk::read_dir(tmp / "link", bulk::BUFFER_SIZE)) << "a link is read by the portable reader";
  EXPECT_FALSE(bulk::read_dir(tmp / "file", bulk::BUFFER_SIZE));
  EXPECT_FALSE(bulk::read_dir(tmp / "missing", bulk::BUFFER_SIZE));
  EXPECT_FALSE(bulk::read_dir(tmp / "dir", 63));
  EXPECT_FALSE(bulk::read_dir(std::string("/tmp\0x", 6), bulk::BUFFER_SIZE));
  EXPECT_TRUE(bulk::read_dir(tmp / "dir", 64));
}

// A mounted volume below a directory is left out: neither counted nor listed to be read.
TEST(BulkReadDir, LeavesOutAMountPoint) {
  TempDir tmp;
  std::filesystem::create_directory(tmp / "mnt");
  std::filesystem::create_directory(tmp / "sub");
  if (::mount("druvo-test", (tmp / "mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root and mount rights): " << std::strerror(errno);
  auto found = bulk::read_dir(tmp.path(), bulk::BUFFER_SIZE);
  ::umount2((tmp / "mnt").c_str(), MNT_DETACH);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->subdirs, std::vector<std::filesystem::path>{tmp / "sub"});
}

// The table the walk took is the one asked: a folder it lists as a mount point is passed over by
// name and place, before its status is read.
TEST(BulkReadDir, AsksTheMountTableItIsGiven) {
  TempDir tmp;
  testing::write_bytes(tmp / "sub" / "deep.bin", 5000);
  std::filesystem::create_directory(tmp / "other");
  std::string real = std::filesystem::canonical(tmp / "sub").native();
  mounts::MountTable table = mounts::MountTable::parse("40 1 0:50 / " + real + " rw - nfs server:/x rw\n");
  ASSERT_FALSE(table.empty());
  auto found = bulk::read_dir(tmp.path(), bulk::BUFFER_SIZE, table);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->subdirs, std::vector<std::filesystem::path>{tmp / "other"});
  auto plain = bulk::read_dir(tmp.path(), bulk::BUFFER_SIZE, mounts::MountTable());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->subdirs.size(), 2u);
}

#if defined(__linux__)
// A folder below a root is read without a status query of its own: its time was counted among
// its parent's entries, and its device is the root's. Its entries are measured against that
// device, so a folder swapped for one on another device gives nothing.
TEST(BulkReadDir, AFolderBelowARootIsReadOnItsRootsDevice) {
  TempDir tmp;
  testing::write_bytes(tmp / "dir" / "a.bin", 5000);
  std::filesystem::create_directory(tmp / "dir" / "sub");
  testing::set_mtime(tmp / "dir" / "a.bin", 1'500'000'000);
  testing::set_mtime(tmp / "dir" / "sub", 1'600'000'000);
  testing::set_mtime(tmp / "dir", 1'900'000'000);
  auto root = bulk::read_dir(tmp.path(), bulk::BUFFER_SIZE, mounts::MountTable(), bulk::Known{});
  ASSERT_TRUE(root && root->device);
  EXPECT_EQ(root->modified, (Timestamp{1'900'000'000, 0})) << "the parent's listing holds the folder's time";

  auto below = bulk::read_dir(tmp / "dir", bulk::BUFFER_SIZE, mounts::MountTable(), bulk::Known{root->device, false});
  ASSERT_TRUE(below);
  EXPECT_EQ(below->modified, (Timestamp{1'600'000'000, 0}));
  EXPECT_EQ(below->bytes, testing::allocated(tmp / "dir" / "a.bin"));
  EXPECT_EQ(below->subdirs, std::vector<std::filesystem::path>{tmp / "dir" / "sub"});
  EXPECT_EQ(below->device, root->device);
  EXPECT_FALSE(below->id);

  auto elsewhere =
      bulk::read_dir(tmp / "dir", bulk::BUFFER_SIZE, mounts::MountTable(), bulk::Known{*root->device + 1, false});
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->bytes, 0u);
  EXPECT_TRUE(elsewhere->subdirs.empty());
}
#endif

// A root's identity is read with its status, and is the one `dir_id` reads.
TEST(BulkReadDir, GivesTheRootsIdentityWhenAsked) {
  TempDir tmp;
  testing::write_file(tmp / "dir" / "f", "x");
  auto found = bulk::read_dir(tmp / "dir", bulk::BUFFER_SIZE, mounts::MountTable(), bulk::Known{std::nullopt, true});
  ASSERT_TRUE(found && found->id);
  EXPECT_TRUE(found->id->known());
  EXPECT_EQ(*found->id, dir_id(tmp / "dir"));
  auto without = bulk::read_dir(tmp / "dir", bulk::BUFFER_SIZE, mounts::MountTable(), bulk::Known{});
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->id);
}

}  // namespace
}  // namespace druvo
