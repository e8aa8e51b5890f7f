/*
 * Times how long the application's cache takes to load at a chosen number of entries. A store is
 * built in memory, formatted and written under a temporary home, and HOME must point there before
 * the loads start. After the timed runs, the store's own fingerprint is used to ask for the
 * attribution back, and that answer decides between success and failure.
 */
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/stages.h"
#include "core/atomic_write.h"
#include "core/cache.h"

namespace druvo::bench {

namespace {

// Odd, so that the sorted middle, index 5 / 2 = 2, is a true median.
constexpr int LOADS = 5;

// A cache as the tray application leaves it after a scan of a home of small projects: one size per
// node_modules folder and an attribution over all of them.
cache::Store synthetic_store(std::size_t entries) {
  cache::Store store;
  cache::Attributed a;
  store.sizes.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    std::string path = "/home/dev/Projects/batch-" + std::to_string(i / 500) + "/app-" + std::to_string(i) + "/node_modules";
    cache::Sized s{1'700'000'000 + i, 1'700'000'000 + i, 1'700'000'100 + i, 12'288 + 4'096 * (i % 7)};
    // Copies the path, so it must run before the `std::move` below. Seconds become nanoseconds,
    // about 1.7e18, which fits a signed 64-bit number.
    a.fingerprint.emplace_back(path, s.bytes, s.content_modified * 1'000'000'000);
    a.value.exclusive.push_back(s.bytes);
    store.sizes.emplace(std::move(path), s);
  }
  a.measured = 1'700'000'200;
  store.attribution = std::move(a);
  return store;
}

}  // namespace

// `args` must hold at least one element. Text that does not start with a number parses as 0 and is
// refused with status 2.
StageOutcome cache_stage(const Paths& args, bool) {
  std::size_t entries = std::strtoull(args.front().c_str(), nullptr, 10);
  if (entries == 0) return {2, "the cache stage needs a number of entries"};
  char templ[] = "/tmp/druvo-bench-cache-XXXXXX";
  if (::mkdtemp(templ) == nullptr) return {1, "no temporary home"};
  std::filesystem::path home = templ;
  std::filesystem::create_directories(home / ".config" / "druvo");
  cache::Store store = synthetic_store(entries);
  std::string text = cache::format_store(store);
  if (!replace_file(home / ".config" / "druvo" / "cache.toml", text)) return {1, "the cache file could not be written"};
  ::setenv("HOME", home.c_str(), 1);

  std::vector<double> ms;
  for (int i = 0; i < LOADS; ++i) {
    auto start = std::chrono::steady_clock::now();
    cache::load();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // Loaded whole: the attribution over every entry is there.
  Fingerprint fingerprint;
  for (const auto& [path, bytes, nanos] : store.attribution->fingerprint) fingerprint.emplace_back(path, bytes, nanos);
  bool whole = cache::attribution_for(fingerprint, std::nullopt).has_value();
  // With an error code passed, a failed removal does not throw and the timings are still reported.
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  std::sort(ms.begin(), ms.end());
  char line[160];
  std::snprintf(line, sizeof line, "%zu entries, %.1f MiB, load min %.1f ms, median %.1f ms of %d", entries,
                static_cast<double>(text.size()) / (1 << 20), ms.front(), ms[ms.size() / 2], LOADS);
  return {whole ? 0 : 1, line};
}

}  // namespace druvo::bench
