#include "core/extent_cache.h"

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "core/saturating.h"
#include "core/text.h"

namespace druvo::extent_cache {

namespace {

// A target's extents with the facts they were read under.
struct KeptExtents {
  TargetExtents extents;
  std::uint64_t dir_modified_ns = 0;  // the target directory's own modification time
  std::uint64_t modified_ns = 0;      // the target's reported (newest) modification time
  std::uint64_t bytes = 0;
};

// Keyed by the path's text; lives for the process, never trimmed. Never destroyed either: a
// measuring worker still running when the program exits must not write into a torn-down map.
struct Kept {
  std::mutex mutex;
  std::optional<std::unordered_map<std::string, KeptExtents>> map;
};

Kept& KEPT() {
  static auto* kept = new Kept;
  return *kept;
}

std::optional<std::uint64_t> nanos_since_epoch(Timestamp t) {
  if (t.secs < 0) return std::nullopt;
  return sat_add(sat_mul(static_cast<std::uint64_t>(t.secs), 1'000'000'000), t.nanos);
}

// The two times an entry is checked against; nothing when either cannot be had.
std::optional<std::pair<std::uint64_t, std::uint64_t>> times_of(const std::filesystem::path& path,
                                                                Timestamp modified) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  auto dir = nanos_since_epoch(Timestamp::from(st.st_mtim));
  auto reported = nanos_since_epoch(modified);
  if (!dir || !reported) return std::nullopt;
  return std::make_pair(*dir, *reported);
}

}  // namespace

std::optional<TargetExtents> extents_of(const std::filesystem::path& path, std::uint64_t bytes,
                                        Timestamp modified) {
  auto times = times_of(path, modified);
  if (!times) return std::nullopt;
  const std::string key = display(path);
  Kept& kept = KEPT();
  std::lock_guard lock(kept.mutex);
  if (!kept.map) return std::nullopt;
  auto it = kept.map->find(key);
  if (it == kept.map->end()) return std::nullopt;
  const KeptExtents& k = it->second;
  if (k.dir_modified_ns != times->first || k.modified_ns != times->second || k.bytes != bytes)
    return std::nullopt;
  return k.extents;
}

void put_extents(const std::filesystem::path& path, std::uint64_t bytes, Timestamp modified,
                 TargetExtents extents) {
  auto times = times_of(path, modified);
  if (!times) return;
  KeptExtents entry{std::move(extents), times->first, times->second, bytes};
  std::string key = display(path);
  Kept& kept = KEPT();
  std::lock_guard lock(kept.mutex);
  if (!kept.map) kept.map.emplace();
  kept.map->insert_or_assign(std::move(key), std::move(entry));
}

void forget(const std::filesystem::path& path) {
  const std::string key = display(path);
  Kept& kept = KEPT();
  std::lock_guard lock(kept.mutex);
  if (!kept.map) return;
  kept.map->erase(key);
  // Removing a target takes names from files other targets link to: their kept name counts are
  // stale now, and neither their folder's time nor their size shows it.
  std::erase_if(*kept.map, [](const auto& entry) { return !entry.second.extents.linked.empty(); });
}

}  // namespace druvo::extent_cache
