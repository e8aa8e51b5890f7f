// The measurement cache: sizes of targets that have not changed since they were measured, and
// the last extent attribution of an unchanged list of targets. One process-wide store kept in
// memory, loaded from ~/.config/druvo/cache.toml and written back by `flush`. Only the tray
// application loads and flushes it; in the command-line program it stays empty, lookups find
// nothing and stores vanish at exit.
//
// Every failure is silent: a corrupt file starts the cache empty, a lookup that cannot be
// answered returns nothing (the caller measures afresh), a write that fails leaves the old file.
// Any thread may call any operation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/attribution.h"
#include "core/scanner.h"
#include "core/timestamp.h"

namespace druvo {

// Identifies a target list: per target, in list order, (path, size in bytes, modification time
// in nanoseconds since the epoch). The same type the reclaim computation builds.
using Fingerprint = std::vector<std::tuple<std::filesystem::path, std::uint64_t, std::uint64_t>>;

namespace cache {

// The most sizes the cache keeps: `flush` keeps the most recently measured ones. Room for homes of
// tens of thousands of projects.
inline constexpr std::size_t KEPT_SIZES = 100'000;

// The most bytes of cache.toml that are read; a larger file counts as absent. Each kept size is a
// line of its path and four numbers, and the attribution may list the same path again with two
// numbers: 1 KiB per kept size leaves room for paths of several hundred bytes.
inline constexpr std::size_t CACHE_FILE_LIMIT = KEPT_SIZES * 1024;

// Reads the file into the store (an empty store when it is missing or unusable).
void load();
// Writes the store to the file if it changed since the last flush. The store is trimmed to the
// KEPT_SIZES most recently measured sizes first.
void flush();

// A cached (published size, time) of `path`, when the entry is recent enough for the kind and
// the directory's own modification second has not changed. Rust targets are never cached.
std::optional<std::pair<std::uint64_t, Timestamp>> measurement_of(const std::filesystem::path& path, TargetKind kind);
void put_measurement(const std::filesystem::path& path, TargetKind kind, std::uint64_t bytes, Timestamp time);

// The cached attribution of exactly this list (same targets, same order, same sizes and times),
// stored at most six hours ago.
std::optional<Attribution> attribution_for(const Fingerprint& fingerprint);
// Replaces the one cached attribution.
void put_attribution(const Fingerprint& fingerprint, const Attribution& value);

// Drops everything cached about a removed target: its kept extents, its size, and the cached
// attribution (any removal changes what the others share).
void forget(const std::filesystem::path& path);

// Whole seconds since the epoch; 0 when the clock is before it.
std::uint64_t now();

// The same operations with the clock reading given, for tests of the reuse windows.
std::optional<std::pair<std::uint64_t, Timestamp>> measurement_of(const std::filesystem::path& path, TargetKind kind,
                                                                  std::uint64_t now);
void put_measurement(const std::filesystem::path& path, TargetKind kind, std::uint64_t bytes, Timestamp time,
                     std::uint64_t now);
std::optional<Attribution> attribution_for(const Fingerprint& fingerprint, std::optional<std::uint64_t> now);
void put_attribution(const Fingerprint& fingerprint, const Attribution& value, std::uint64_t now);

// How long a measurement of a kind stays reusable, in seconds; nothing for kinds never cached.
std::optional<std::uint64_t> reuse_window(TargetKind kind);

// ---- The store and its file form ----

// One cached measurement, all in whole seconds since the epoch except `bytes`.
struct Sized {
  std::uint64_t modified = 0;          // the target directory's own time when stored
  std::uint64_t content_modified = 0;  // the newest time found in its tree
  std::uint64_t measured = 0;          // when the entry was stored
  std::uint64_t bytes = 0;             // the published size

  friend bool operator==(const Sized&, const Sized&) = default;
};

struct Attributed {
  std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> fingerprint;  // paths as text
  std::uint64_t measured = 0;
  Attribution value;

  friend bool operator==(const Attributed&, const Attributed&) = default;
};

struct Store {
  std::unordered_map<std::string, Sized> sizes;  // keyed by path text (invalid UTF-8 as U+FFFD)
  std::optional<Attributed> attribution;

  friend bool operator==(const Store&, const Store&) = default;
};

// The store a cache.toml text describes; nothing when it is not TOML or any listed key is missing,
// of the wrong type or negative. Unknown keys are ignored; sub-tables and inline tables both read.
std::optional<Store> parse_store(std::string_view text);
// The same read by the general TOML parser alone, whatever the layout.
std::optional<Store> parse_toml_store(std::string_view text);
// The TOML text of a store. TOML integers are signed, so values above 2^63 - 1 (only saturated
// sums reach them) are written as 2^63 - 1.
std::string format_store(const Store& store);
// Keeps the `keep` entries with the greatest `measured`.
void trim(Store& store, std::size_t keep = KEPT_SIZES);

}  // namespace cache
}  // namespace druvo
