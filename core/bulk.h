// The fast directory reader: a whole directory's names, types, times and allocated sizes in a few
// system calls. On macOS it is getattrlistbulk; on Linux getdents64 with statx relative to the
// directory descriptor. It declines (returns nothing) whenever anything is unusual, and the
// caller falls back to the portable reader.
//
// The decoder of getattrlistbulk's packed records is portable so that its bounds checks are
// tested everywhere, not only on the platform that produces such records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/found.h"
#include "core/timestamp.h"

namespace druvo::mounts {
class MountTable;
}

namespace druvo::bulk {

// The buffer size the walk reads with: one buffer of 256 KiB per directory read.
inline constexpr std::size_t BUFFER_SIZE = 0x40000;

// Reads `dir` into a `Found`, or nothing when the fast path declines: a buffer below 64 bytes, a
// path holding a NUL byte, a path that is a symbolic link or no directory, an entry that is a
// mount point (or on another device), or any error or malformed answer. Never returns a failed
// `Found`.
std::optional<Found> read_dir(const std::filesystem::path& dir, std::size_t buffer_size);
// The same with the mount table the walk took once for all its folders (the table is asked about
// every entry that is a folder; asking the system for it per folder costs a lock and a system call).
std::optional<Found> read_dir(const std::filesystem::path& dir, std::size_t buffer_size,
                              const mounts::MountTable& table);

// What a walk knows of a folder before it reads it.
struct Known {
  // The device of a folder below a target's root, as its parent's listing read it: the folder's
  // own status is then not asked for, since its time was counted among its parent's entries and
  // every folder a walk enters lies on its root's device. Nothing for a root.
  std::optional<std::uint64_t> device;
  // Whether `Found::id` is wanted; it comes from the status query the root costs anyway.
  bool identity = false;
  // The open descriptor of the folder's parent, as its reading kept it (`Found::held`): the
  // folder is opened by its last name within it, never following a link, instead of by its
  // whole path. -1 when there is none (a root, or a parent not kept open).
  int parent = -1;
};

// How many folders' descriptors the walks may keep open at once for their sub-directories (see
// `Found::held`); past it, a folder's sub-directories are opened by their paths.
inline constexpr int MAX_HELD_FOLDERS = 128;
std::optional<Found> read_dir(const std::filesystem::path& dir, std::size_t buffer_size,
                              const mounts::MountTable& table, const Known& known);

// A raw time as seconds and nanoseconds; nothing when the nanoseconds exceed 999,999,999 (a
// negative value, taken as its unsigned bits, exceeds it too).
std::optional<Timestamp> timestamp(std::int64_t secs, std::uint64_t nanos);

// The entry name of one packed record: `record` holds `record_len` bytes; the name reference
// sits at offset 24 and its offset counts from there; `fixed_end` is where the fixed fields just
// decoded end. One trailing NUL is dropped. Nothing when the name lies outside the record or
// overlaps the fixed fields, or is empty, ".", "..", or holds a NUL or a "/".
std::optional<std::string_view> record_name(const unsigned char* record, std::size_t record_len,
                                            std::size_t fixed_end, std::int32_t name_offset,
                                            std::uint32_t name_len);

// Object types of the records.
inline constexpr std::uint32_t TYPE_REGULAR = 1;
inline constexpr std::uint32_t TYPE_DIRECTORY = 2;
inline constexpr std::uint32_t TYPE_SYMLINK = 5;

// One decoded record of a getattrlistbulk answer.
struct Record {
  std::size_t length = 0;  // bytes of the record; the next one starts right after
  std::string_view name;   // points into the buffer
  std::uint32_t type = 0;
  Timestamp modified;
  std::optional<std::uint32_t> mount_status;  // returned for directories
  std::optional<std::uint64_t> alloc_size;    // returned for files and other non-directories
};

// Decodes the record at `offset` of a buffer of `buffer_len` bytes; nothing when any field,
// bound or rule fails, which declines the whole directory.
std::optional<Record> decode_record(const unsigned char* buffer, std::size_t buffer_len, std::size_t offset);

// Decodes `count` records from the start of `buffer` and folds them into `found` (the
// sub-directories as `dir` joined with their names). False when a record is rejected.
bool fold_records(const unsigned char* buffer, std::size_t buffer_len, std::size_t count,
                  const std::filesystem::path& dir, Found& found);

}  // namespace druvo::bulk
