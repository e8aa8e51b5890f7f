/*
 * Remembers folder sizes and one attribution result between runs, so that an unchanged folder need
 * not be measured again. `load` fills a store shared by the whole process from a TOML file, the
 * put functions and `forget` change it under its mutex and set the dirty flag, and `flush` writes
 * it back if that flag is set. Lookups hand out an entry only while it still matches: the folder's
 * modification second or the exact fingerprint, plus an age limit. `load` replaces the whole
 * store, so it has to run before the first put, or that put is lost.
 */
#include "core/cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>

#include <toml++/toml.h>

#include "core/atomic_write.h"
#include "core/cache_text.h"
#include "core/extent_cache.h"
#include "core/home.h"
#include "core/read_file.h"
#include "core/text.h"
#include "core/toml_guard.h"

namespace druvo::cache {

namespace {

// The check in `attribution_for` rejects ages from this value up, so a result 21'600 seconds old
// is still served and one of 21'601 is not.
constexpr std::uint64_t ATTRIBUTION_WINDOW = 21'601;  // reused while younger: six hours at most

// The mutex sits beside the value it covers, but nothing forces its use: callers lock it
// themselves before they touch `value`, and references into `value` are good only while that lock
// is held.
template <typename T>
struct Guarded {
  std::mutex mutex;
  T value{};
};

// Never destroyed: a sizing thread may still store into it while the process exits.
Guarded<std::optional<Store>>& STORE() {
  static auto* store = new Guarded<std::optional<Store>>;
  return *store;
}
Guarded<bool>& DIRTY() {
  static auto* dirty = new Guarded<bool>;
  return *dirty;
}

// Called with STORE held; the lock order is always STORE, then DIRTY.
void mark_dirty() {
  std::lock_guard lock(DIRTY().mutex);
  DIRTY().value = true;
}

// Keys go into the TOML file through `toml_quoted`, which copies bytes from 0x80 up unchanged and
// so needs valid UTF-8. Reads and writes must both build their key here or they would miss each
// other.
std::string key_of(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

// Without a home directory there is no path: `load` then starts with an empty store and `flush`
// writes nothing.
std::optional<std::filesystem::path> cache_path() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".config" / "druvo" / "cache.toml";
}

// The directory's own modification second, following a link; nothing on error or before 1970.
std::optional<std::uint64_t> own_mtime(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

// A clock set back gives age 0 rather than an unsigned wrap: now 100 and then 160 would otherwise
// come out as a huge age. Such an entry counts as fresh until the clock has caught up.
std::uint64_t age(std::uint64_t now, std::uint64_t then) { return now >= then ? now - then : 0; }

// ---- Reading ----

std::optional<std::uint64_t> read_u64(const toml::node* node) {
  // A missing key arrives as a null node and is rejected like a wrong type or a negative number,
  // so callers can pass the result of `get` straight in.
  if (!node) return std::nullopt;
  const auto* v = node->as_integer();
  if (!v || v->get() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(v->get());
}

// All four fields are required; one missing or negative field makes `parse_toml_store` reject the
// whole file.
std::optional<Sized> read_sized(const toml::node& node) {
  const toml::table* t = node.as_table();
  if (!t) return std::nullopt;
  auto modified = read_u64(t->get("modified"));
  auto content = read_u64(t->get("content_modified"));
  auto measured = read_u64(t->get("measured"));
  auto bytes = read_u64(t->get("bytes"));
  if (!modified || !content || !measured || !bytes) return std::nullopt;
  return Sized{*modified, *content, *measured, *bytes};
}

std::optional<std::vector<std::uint64_t>> read_u64s(const toml::node* node) {
  const toml::array* a = node ? node->as_array() : nullptr;
  if (!a) return std::nullopt;
  std::vector<std::uint64_t> out;
  for (const toml::node& item : *a) {
    auto v = read_u64(&item);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// Expects `exclusive` as a list of numbers and `shared` as a list of [positions, bytes] pairs. For
// example, shared = [[[0, 2], 4096]] gives one entry with positions 0 and 2 and 4096 bytes.
std::optional<Attribution> read_value(const toml::node* node) {
  const toml::table* t = node ? node->as_table() : nullptr;
  if (!t) return std::nullopt;
  Attribution value;
  auto exclusive = read_u64s(t->get("exclusive"));
  const toml::array* shared = t->get("shared") ? t->get("shared")->as_array() : nullptr;
  if (!exclusive || !shared) return std::nullopt;
  value.exclusive = std::move(*exclusive);
  for (const toml::node& item : *shared) {
    const toml::array* pair = item.as_array();
    if (!pair || pair->size() != 2) return std::nullopt;
    auto positions = read_u64s(pair->get(0));
    auto bytes = read_u64(pair->get(1));
    if (!positions || !bytes) return std::nullopt;
    std::vector<std::uint32_t> narrow;
    for (std::uint64_t p : *positions) {
      // Checked before the cast, which would wrap: 4294967296 would turn into position 0 and
      // charge the bytes to the wrong place.
      if (p > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
      narrow.push_back(static_cast<std::uint32_t>(p));
    }
    value.shared.emplace_back(std::move(narrow), *bytes);
  }
  return value;
}

std::optional<Attributed> read_attributed(const toml::node& node) {
  const toml::table* t = node.as_table();
  if (!t) return std::nullopt;
  const toml::array* fingerprint = t->get("fingerprint") ? t->get("fingerprint")->as_array() : nullptr;
  auto measured = read_u64(t->get("measured"));
  auto value = read_value(t->get("value"));
  if (!fingerprint || !measured || !value) return std::nullopt;
  Attributed a;
  for (const toml::node& item : *fingerprint) {
    const toml::array* entry = item.as_array();
    // Each entry is a triple in the order `format_store` writes it: path, bytes, nanoseconds.
    if (!entry || entry->size() != 3) return std::nullopt;
    const auto* path = entry->get(0)->as_string();
    auto bytes = read_u64(entry->get(1));
    auto nanos = read_u64(entry->get(2));
    if (!path || !bytes || !nanos) return std::nullopt;
    a.fingerprint.emplace_back(path->get(), *bytes, *nanos);
  }
  a.measured = *measured;
  a.value = std::move(*value);
  return a;
}

// ---- Writing ----

// A TOML basic string: usable as a key and as a value, whatever the path holds (quotes,
// backslashes, line breaks, control characters). `text` is valid UTF-8.
std::string toml_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, bytes of a multi-byte character are negative and would pass the `<
    // 0x20` test as control characters; the unsigned copy prevents that.
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// TOML integers are signed 64-bit, so larger values are capped at 9223372036854775807; written in
// full they could not be read back.
std::string integer(std::uint64_t v) {
  constexpr auto TOML_MAX = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return std::to_string(std::min(v, TOML_MAX));
}

template <typename T>
std::string integers(const std::vector<T>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + integer(values[i]);
  return out + "]";
}

// Used both when storing and when looking up, so that the two sides compare the same text form of
// a path.
std::string fingerprint_text(const Fingerprint& fingerprint, std::size_t i) {
  return key_of(std::get<0>(fingerprint[i]));
}

}  // namespace

std::optional<Store> parse_store(std::string_view text) {
  // The writer's own layout is read without building a TOML document; anything else is TOML.
  if (std::optional<Store> written = read_written_store(text)) return written;
  return parse_toml_store(text);
}

// A missing section is fine and leaves that part of the store empty, but a single malformed entry
// rejects everything, since a half-read cache could not be told from a complete one.
std::optional<Store> parse_toml_store(std::string_view text) {
  std::optional<toml::table> parsed = parse_toml(text);
  if (!parsed) return std::nullopt;
  const toml::table& doc = *parsed;
  Store store;
  if (const toml::node* sizes = doc.get("sizes")) {
    const toml::table* t = sizes->as_table();
    if (!t) return std::nullopt;
    for (const auto& [path, entry] : *t) {
      auto sized = read_sized(entry);
      if (!sized) return std::nullopt;
      store.sizes.emplace(std::string(path.str()), *sized);
    }
  }
  if (const toml::node* attribution = doc.get("attribution")) {
    auto a = read_attributed(*attribution);
    if (!a) return std::nullopt;
    store.attribution = std::move(*a);
  }
  return store;
}

// `parse_store` first tries a reader made for this layout, so a change of spacing or order here
// concerns that reader too. The output must in any case stay valid TOML, which is the fallback.
std::string format_store(const Store& store) {
  std::string out = "[sizes]\n";
  // Sorted by path so that the file changes only where the cache did.
  std::vector<const std::pair<const std::string, Sized>*> entries;
  // Pointers avoid copying each path for the sort; they hold because the map is not changed
  // meanwhile.
  for (const auto& entry : store.sizes) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
  for (const auto* e : entries) {
    const Sized& s = e->second;
    out += toml_quoted(e->first) + " = { modified = " + integer(s.modified) +
           ", content_modified = " + integer(s.content_modified) + ", measured = " + integer(s.measured) +
           ", bytes = " + integer(s.bytes) + " }\n";
  }
  if (const auto& a = store.attribution) {
    out += "\n[attribution]\nfingerprint = [";
    for (std::size_t i = 0; i < a->fingerprint.size(); ++i) {
      const auto& [path, bytes, nanos] = a->fingerprint[i];
      out += (i ? ", [" : "[") + toml_quoted(path) + ", " + integer(bytes) + ", " + integer(nanos) + "]";
    }
    // `measured` has to come before the [attribution.value] header, because TOML assigns each
    // following key to the latest header.
    out += "]\nmeasured = " + integer(a->measured) + "\n\n[attribution.value]\n";
    out += "exclusive = " + integers(a->value.exclusive) + "\nshared = [";
    for (std::size_t i = 0; i < a->value.shared.size(); ++i) {
      const auto& [positions, bytes] = a->value.shared[i];
      out += (i ? ", [" : "[") + integers(positions) + ", " + integer(bytes) + "]";
    }
    out += "]\n";
  }
  return out;
}

// Keeps the `keep` most recently measured sizes. With keep 2 and measured times 10, 30 and 20, the
// entry from 10 goes; among equal times at the border, which one stays is not defined.
void trim(Store& store, std::size_t keep) {
  // Besides saving work, this guarantees that `keep` lies below the entry count, so the iterator
  // arithmetic below stays in range.
  if (store.sizes.size() <= keep) return;
  std::vector<std::pair<std::uint64_t, std::string>> by_age;
  by_age.reserve(store.sizes.size());
  for (const auto& [path, s] : store.sizes) by_age.emplace_back(s.measured, path);
  // A full sort is not needed: this only moves the newest `keep` entries to the front, in no
  // particular order, and the rest are erased by key.
  std::nth_element(by_age.begin(), by_age.begin() + static_cast<std::ptrdiff_t>(keep), by_age.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto it = by_age.begin() + static_cast<std::ptrdiff_t>(keep); it != by_age.end(); ++it) store.sizes.erase(it->second);
}

// Seconds for which a size may be reused, by kind. Nothing means that the kind is not cached at
// all: `measurement_of` and `put_measurement` both stop there.
std::optional<std::uint64_t> reuse_window(TargetKind kind) {
  switch (kind) {
    case TargetKind::NodeModules: return 600;
    case TargetKind::Build: return 120;
    case TargetKind::Cache: return 3'600;
    case TargetKind::Toolchain: return 86'400;
    case TargetKind::Simulator: return 3'600;
    case TargetKind::Target:
    case TargetKind::TmpTarget: return std::nullopt;
  }
  return std::nullopt;
}

// A clock before 1970 reads as 0, since the store holds unsigned seconds.
std::uint64_t now() {
  Timestamp t = Timestamp::now();
  return t.secs < 0 ? 0 : static_cast<std::uint64_t>(t.secs);
}

// No home, an unreadable or oversized file, invalid UTF-8 and a failed parse all end in an empty
// store rather than none. `measurement_of` tells the two apart.
void load() {
  std::optional<Store> loaded;
  if (auto path = cache_path()) {
    Result<std::string> text = read_whole_file(*path, CACHE_FILE_LIMIT);
    if (text && is_valid_utf8(*text)) loaded = parse_store(*text);
  }
  std::lock_guard lock(STORE().mutex);
  STORE().value = loaded ? std::move(*loaded) : Store{};
}

void flush() {
  {
    // This lock is released before STORE is taken, because holding it would reverse the lock order
    // and could deadlock with a put. Clearing the flag first also means that a put arriving later
    // sets it again and is picked up by the next flush.
    std::lock_guard lock(DIRTY().mutex);
    if (!DIRTY().value) return;
    DIRTY().value = false;  // a failed write waits for the next change
  }
  // Held until the file is replaced, so lookups and puts wait for the write and two flushes cannot
  // overlap.
  std::lock_guard lock(STORE().mutex);
  if (!STORE().value) return;
  Store& store = *STORE().value;
  // This shortens the live store as well, not just the text written.
  trim(store, KEPT_SIZES);
  std::string text = format_store(store);
  auto path = cache_path();
  if (!path) return;
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  // A temporary file renamed over the old one: a crash mid-write never leaves a torn cache.
  (void)replace_file(*path, text);
}

std::optional<std::pair<std::uint64_t, Timestamp>> measurement_of(const std::filesystem::path& path,
                                                                  TargetKind kind, std::uint64_t now) {
  auto window = reuse_window(kind);
  if (!window) return std::nullopt;
  {
    // Without a store (the command line never loads one) there is nothing to stat the folder for.
    std::lock_guard lock(STORE().mutex);
    if (!STORE().value) return std::nullopt;
  }
  // The status query runs without the lock, so a slow disk does not hold up other threads. The
  // store is therefore checked again afterwards.
  auto mtime = own_mtime(path);
  if (!mtime) return std::nullopt;
  std::lock_guard lock(STORE().mutex);
  if (!STORE().value) return std::nullopt;
  const auto& sizes = STORE().value->sizes;
  auto it = sizes.find(key_of(path));
  if (it == sizes.end()) return std::nullopt;
  const Sized& s = it->second;
  // A folder's own time changes when entries directly in it come or go, but not for changes deeper
  // down; the window limits how long those go unnoticed. A NodeModules size measured at 1000 is
  // reused up to 1600 and measured anew from 1601.
  if (s.modified != *mtime || age(now, s.measured) > *window) return std::nullopt;
  // The cap keeps a huge stored value from turning negative in the signed timestamp. Nanoseconds
  // are zero because the store keeps whole seconds.
  auto secs = static_cast<std::int64_t>(std::min<std::uint64_t>(s.content_modified, std::numeric_limits<std::int64_t>::max()));
  return std::pair{s.bytes, Timestamp{secs, 0}};
}

std::optional<std::pair<std::uint64_t, Timestamp>> measurement_of(const std::filesystem::path& path, TargetKind kind) {
  return measurement_of(path, kind, now());
}

void put_measurement(const std::filesystem::path& path, TargetKind kind, std::uint64_t bytes, Timestamp time,
                     std::uint64_t now) {
  if (!reuse_window(kind)) return;
  auto mtime = own_mtime(path);
  // Nothing is stored for a folder that cannot be queried or for a content time before 1970, which
  // the unsigned field cannot hold.
  if (!mtime || time.secs < 0) return;
  std::lock_guard lock(STORE().mutex);
  if (!STORE().value) STORE().value = Store{};
  STORE().value->sizes[key_of(path)] = Sized{*mtime, static_cast<std::uint64_t>(time.secs), now, bytes};
  mark_dirty();
}

void put_measurement(const std::filesystem::path& path, TargetKind kind, std::uint64_t bytes, Timestamp time) {
  put_measurement(path, kind, bytes, time, now());
}

// The fingerprint must match entry by entry and in the same order; the same paths in another order
// are a miss, since the positions in the result depend on it.
std::optional<Attribution> attribution_for(const Fingerprint& fingerprint, std::optional<std::uint64_t> now) {
  // Paths become text before the lock is taken.
  std::vector<std::string> texts;
  texts.reserve(fingerprint.size());
  for (std::size_t i = 0; i < fingerprint.size(); ++i) texts.push_back(fingerprint_text(fingerprint, i));

  std::lock_guard lock(STORE().mutex);
  if (!STORE().value || !STORE().value->attribution) return std::nullopt;
  const Attributed& a = *STORE().value->attribution;
  if (a.fingerprint.size() != fingerprint.size()) return std::nullopt;
  for (std::size_t i = 0; i < fingerprint.size(); ++i) {
    const auto& [path, bytes, nanos] = a.fingerprint[i];
    if (path != texts[i] || bytes != std::get<1>(fingerprint[i]) || nanos != std::get<2>(fingerprint[i]))
      return std::nullopt;
  }
  // Without a clock the entry is taken: it was made for exactly this list.
  if (now && age(*now, a.measured) >= ATTRIBUTION_WINDOW) return std::nullopt;
  return a.value;
}

std::optional<Attribution> attribution_for(const Fingerprint& fingerprint) {
  // The clock counts as unreadable only before the epoch.
  Timestamp t = Timestamp::now();
  // The raw time is tested because `now()` turns a time before the epoch into 0, which would look
  // like a readable clock.
  return attribution_for(fingerprint, t.secs < 0 ? std::nullopt : std::optional<std::uint64_t>(now()));
}

// The store has room for one attribution, so this replaces the previous one whatever list it was
// made for. The entry is built before locking to keep the lock short.
void put_attribution(const Fingerprint& fingerprint, const Attribution& value, std::uint64_t now) {
  Attributed a;
  for (std::size_t i = 0; i < fingerprint.size(); ++i)
    a.fingerprint.emplace_back(fingerprint_text(fingerprint, i), std::get<1>(fingerprint[i]), std::get<2>(fingerprint[i]));
  a.measured = now;
  a.value = value;
  std::lock_guard lock(STORE().mutex);
  if (!STORE().value) STORE().value = Store{};
  STORE().value->attribution = std::move(a);
  mark_dirty();
}

void put_attribution(const Fingerprint& fingerprint, const Attribution& value) {
  put_attribution(fingerprint, value, now());
}

// Drops the size stored under exactly this path; entries for folders below it stay.
void forget(const std::filesystem::path& path) {
  extent_cache::forget(path);
  std::string key = key_of(path);
  std::lock_guard lock(STORE().mutex);
  if (!STORE().value) STORE().value = Store{};
  STORE().value->sizes.erase(key);
  // The attribution covers a whole list of paths together, so it goes as a whole, without checking
  // whether this path was among them.
  STORE().value->attribution.reset();
  mark_dirty();
}

}  // namespace druvo::cache
