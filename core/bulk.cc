// The portable half of the fast reader: decoding getattrlistbulk's packed records. Every offset is
// checked against the record and the buffer before it is read, because the records come from the
// kernel as raw bytes and a single bad length must not make us read outside the buffer.
#include "core/bulk.h"

#include <cstring>

#include "core/mounts.h"

namespace druvo::bulk {

namespace {

// Attribute bits the reader asks for and accepts back.
constexpr std::uint32_t COMMON_EXPECTED = 0x409;  // name, object type, modification time
constexpr std::uint32_t COMMON_RETURNED_FLAG = 0x80000000;
constexpr std::uint32_t DIR_MOUNTSTATUS = 0x4;
constexpr std::uint32_t FILE_ALLOCSIZE = 0x4;
constexpr std::uint32_t MOUNT_POINT = 0x1;

constexpr std::size_t MIN_RECORD = 52;   // length, returned set, name reference, type, time
constexpr std::size_t NAME_REF_AT = 24;  // name offsets count from the reference itself

template <typename T>
T load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

std::optional<Found> read_dir(const std::filesystem::path& dir, std::size_t buffer_size) {
  return read_dir(dir, buffer_size, *mounts::system_table(), Known{});
}

std::optional<Found> read_dir(const std::filesystem::path& dir, std::size_t buffer_size,
                              const mounts::MountTable& table) {
  return read_dir(dir, buffer_size, table, Known{});
}

std::optional<Timestamp> timestamp(std::int64_t secs, std::uint64_t nanos) {
  if (nanos > 999'999'999u) return std::nullopt;
  return Timestamp{secs, static_cast<std::uint32_t>(nanos)};
}

std::optional<std::string_view> record_name(const unsigned char* record, std::size_t record_len,
                                            std::size_t fixed_end, std::int32_t name_offset,
                                            std::uint32_t name_len) {
  if (name_offset < -static_cast<std::int32_t>(NAME_REF_AT)) return std::nullopt;
  // Both ends in 64 bits: a length near 2^32 must not wrap around the record.
  std::uint64_t start = static_cast<std::uint64_t>(static_cast<std::int64_t>(NAME_REF_AT) + name_offset);
  std::uint64_t end = start + name_len;
  if (start < fixed_end || end > record_len) return std::nullopt;
  std::string_view name(reinterpret_cast<const char*>(record) + start, static_cast<std::size_t>(end - start));
  if (!name.empty() && name.back() == '\0') name.remove_suffix(1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  if (name.find('\0') != std::string_view::npos || name.find('/') != std::string_view::npos) return std::nullopt;
  return name;
}

std::optional<Record> decode_record(const unsigned char* buffer, std::size_t buffer_len, std::size_t offset) {
  if (offset > buffer_len || buffer_len - offset < 4) return std::nullopt;
  const unsigned char* rec = buffer + offset;
  std::size_t len = load<std::uint32_t>(rec);
  if (len < MIN_RECORD || len > buffer_len - offset) return std::nullopt;

  std::uint32_t common = load<std::uint32_t>(rec + 4);
  std::uint32_t volume = load<std::uint32_t>(rec + 8);
  std::uint32_t dir = load<std::uint32_t>(rec + 12);
  std::uint32_t file = load<std::uint32_t>(rec + 16);
  std::uint32_t fork = load<std::uint32_t>(rec + 20);
  if ((common & ~COMMON_RETURNED_FLAG) != COMMON_EXPECTED || volume != 0 || fork != 0) return std::nullopt;
  if ((dir & ~DIR_MOUNTSTATUS) != 0 || (file & ~FILE_ALLOCSIZE) != 0) return std::nullopt;

  std::int32_t name_offset = load<std::int32_t>(rec + 24);
  std::uint32_t name_len = load<std::uint32_t>(rec + 28);
  Record r;
  r.length = len;
  r.type = load<std::uint32_t>(rec + 32);
  auto time = timestamp(load<std::int64_t>(rec + 36), load<std::uint64_t>(rec + 44));
  if (!time) return std::nullopt;
  r.modified = *time;

  std::size_t at = MIN_RECORD;
  if (dir & DIR_MOUNTSTATUS) {
    if (len < at + 4) return std::nullopt;
    r.mount_status = load<std::uint32_t>(rec + at);
    at += 4;
  }
  if (file & FILE_ALLOCSIZE) {
    if (len < at + 8) return std::nullopt;
    r.alloc_size = load<std::uint64_t>(rec + at);
    at += 8;
  }
  auto name = record_name(rec, len, at, name_offset, name_len);
  if (!name) return std::nullopt;
  r.name = *name;

  if (r.type == TYPE_DIRECTORY) {
    // A directory must say whether it is a mount point; a mount point is read the slow way.
    if (!r.mount_status || (*r.mount_status & MOUNT_POINT)) return std::nullopt;
  } else {
    if (r.mount_status) return std::nullopt;
    if (r.type != TYPE_SYMLINK && !r.alloc_size) return std::nullopt;
  }
  return r;
}

bool fold_records(const unsigned char* buffer, std::size_t buffer_len, std::size_t count,
                  const std::filesystem::path& dir, Found& found) {
  std::size_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    auto r = decode_record(buffer, buffer_len, offset);
    if (!r) return false;
    offset += r->length;
    note_entry(found, dir, r->name);
    keep_newest(found.modified, r->modified);
    if (r->type == TYPE_DIRECTORY) {
      found.subdirs.push_back(join_name(dir, r->name.data(), r->name.size()));
      continue;
    }
    if (r->type == TYPE_SYMLINK) continue;
    if (r->type == TYPE_REGULAR) keep_newest(found.content_modified, r->modified);
    found.bytes = sat_add(found.bytes, *r->alloc_size);
  }
  return true;
}

}  // namespace druvo::bulk
