/*
 * Exercises the measurement cache through its public operations, passing explicit clock readings
 * so that reuse windows are tested to the second without waiting. The store is shared by the whole
 * process, so the fixture gives a test its own HOME and empties the store before the body runs.
 * Tests then either store entries and look them up, or write cache text, load it and query the
 * result; a flush followed by parse_store shows what reached the file.
 */
#include "core/cache.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/extent_cache.h"
#include "core/extents.h"
#include "core/saturating.h"
#include "core/text.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Every test starts with an empty cache and a home of its own; the cache file lives there.
class Cache : public ::testing::Test {
 protected:
  // The order matters. The fresh HOME has no cache file, so the load empties the store; the flush
  // may then write that empty store, which is why the file is removed after it. A test can
  // therefore take an existing file as proof that its own calls caused a write.
  void SetUp() override {
    cache::load();
    cache::flush();  // clears a change left pending by an earlier test
    fs::remove(file());
    fs::create_directories(dir_);
    testing::set_mtime(dir_, 5'000);
  }
  fs::path file() const { return home_ / ".config" / "druvo" / "cache.toml"; }
  void write_cache(std::string_view text) {
    fs::create_directories(file().parent_path());
    testing::write_file(file(), text);
  }

  // Members are built in this order and destroyed in reverse: HOME needs the path of home_, and
  // dir_ needs tmp_.
  TempDir home_{"home"};
  testing::ScopedEnv env_{"HOME", home_.path().string()};
  TempDir tmp_;
  fs::path dir_ = tmp_ / "node_modules";
};

TEST_F(Cache, ASizeIsReusedWithinItsKindsWindow) {
  // With a window of 600 seconds, an entry stored at 1,000 is still reused at 1,600 and refused at
  // 1,601. The 123 nanoseconds are gone from the answer because the store keeps whole seconds.
  cache::put_measurement(dir_, TargetKind::NodeModules, 777, Timestamp{4'000, 123}, 1'000);
  EXPECT_EQ(cache::measurement_of(dir_, TargetKind::NodeModules, 1'600), (std::pair{std::uint64_t{777}, Timestamp{4'000, 0}}));
  EXPECT_EQ(cache::measurement_of(dir_, TargetKind::NodeModules, 1'601), std::nullopt);
  EXPECT_TRUE(cache::measurement_of(dir_, TargetKind::NodeModules, 10)) << "stored in the future counts as just now";

  struct Case {
    TargetKind kind;
    std::uint64_t window;
  };
  // Entries are stored at second 0, so the clock reading given to the lookup equals the age. An
  // entry has no field for its kind: the window follows from the kind passed to the lookup.
  for (Case c : {Case{TargetKind::Build, 120}, Case{TargetKind::Cache, 3'600}, Case{TargetKind::Toolchain, 86'400},
                 Case{TargetKind::Simulator, 3'600}}) {
    cache::put_measurement(dir_, c.kind, 1, Timestamp{1, 0}, 0);
    EXPECT_TRUE(cache::measurement_of(dir_, c.kind, c.window)) << tag(c.kind);
    EXPECT_FALSE(cache::measurement_of(dir_, c.kind, c.window + 1)) << tag(c.kind);
  }
}

TEST_F(Cache, TouchingTheDirectoryItselfInvalidatesTheEntry) {
  cache::put_measurement(dir_, TargetKind::NodeModules, 777, Timestamp{4'000, 0}, 1'000);
  testing::write_file(dir_ / "pkg" / "index.js", "x");  // deep change: the folder's time moves...
  testing::set_mtime(dir_, 5'000);                       // ...put back, as a change deeper down leaves it
  EXPECT_TRUE(cache::measurement_of(dir_, TargetKind::NodeModules, 1'000));
  testing::set_mtime(dir_, 5'001);
  EXPECT_FALSE(cache::measurement_of(dir_, TargetKind::NodeModules, 1'000));
  EXPECT_FALSE(cache::measurement_of(tmp_ / "missing", TargetKind::NodeModules, 1'000));
}

TEST_F(Cache, RustTargetsAreNeverStored) {
  for (TargetKind kind : {TargetKind::Target, TargetKind::TmpTarget}) {
    cache::put_measurement(dir_, kind, 1, Timestamp{1, 0}, 0);
    EXPECT_FALSE(cache::measurement_of(dir_, kind, 0));
  }
  // SetUp left no file and no pending change, so a file here could only mean that the stores above
  // had marked a change.
  cache::flush();
  EXPECT_FALSE(fs::exists(file())) << "nothing was stored, so nothing is written";
}

TEST_F(Cache, TimesBeforeTheEpochAreNotStored) {
  // Sized holds unsigned seconds, in which -1 would wrap to a huge time.
  cache::put_measurement(dir_, TargetKind::Cache, 1, Timestamp{-1, 0}, 0);
  EXPECT_FALSE(cache::measurement_of(dir_, TargetKind::Cache, 0));
}

TEST_F(Cache, FlushWritesAFileThatLoadsBackTheSameStore) {
  cache::put_measurement(dir_, TargetKind::Cache, 42, Timestamp{4'000, 0}, 1'000);
  // The name mixes characters that need escaping with the byte 0xFF, which is not valid UTF-8; the
  // store keys it with U+FFFD instead, hence utf8_lossy below.
  fs::path odd = tmp_ / std::string("quote\"back\\slash\nnew\xff");
  fs::create_directories(odd);
  testing::set_mtime(odd, 6'000);
  cache::put_measurement(odd, TargetKind::Build, U64_MAX, Timestamp{4'001, 0}, 1'000);
  Fingerprint fp = {{dir_, 42, 4'000'000'000'123}, {odd, 7, 0}};
  Attribution value{{40, 5}, {{{0, 1}, 2}}};
  cache::put_attribution(fp, value, 1'000);
  cache::flush();

  std::string text = testing::read_file(file());
  auto parsed = cache::parse_store(text);
  ASSERT_TRUE(parsed) << text;
  EXPECT_EQ(parsed->sizes.at(dir_.string()), (cache::Sized{5'000, 4'000, 1'000, 42}));
  EXPECT_EQ(parsed->sizes.at(utf8_lossy(odd.native())).bytes, static_cast<std::uint64_t>(INT64_MAX))
      << "TOML integers stop at 2^63 - 1";
  ASSERT_TRUE(parsed->attribution);
  EXPECT_EQ(parsed->attribution->value, value);

  // Loading replaces the store in memory, so the answers below come from the file. The attribution
  // matches although fp holds the raw 0xFF byte and the file U+FFFD.
  cache::load();
  EXPECT_EQ(cache::measurement_of(dir_, TargetKind::Cache, 1'000)->first, 42u);
  EXPECT_EQ(cache::attribution_for(fp, 1'000), value);
  for (const auto& entry : fs::directory_iterator(file().parent_path()))
    EXPECT_EQ(entry.path().filename(), "cache.toml") << "no temporary file is left behind";
}

TEST_F(Cache, FlushWritesOnlyAfterAChange) {
  write_cache("version = 1\n[sizes]\n");
  cache::load();
  cache::flush();
  EXPECT_EQ(testing::read_file(file()), "version = 1\n[sizes]\n") << "nothing changed, nothing written";
  // Forgetting a path that was not cached still counts as a change. The rewrite loses `version`
  // because the store has no place for unknown keys.
  cache::forget(tmp_ / "anything");
  cache::flush();
  EXPECT_EQ(testing::read_file(file()), "[sizes]\n");
}

// A store of `count` sizes for paths that need not exist, measured at 10,000 + i, with paths of
// every kind the writer has to escape, and an attribution over the first `attributed` of them.
cache::Store big_store(std::size_t count, std::size_t attributed) {
  cache::Store store;
  for (std::size_t i = 0; i < count; ++i) {
    std::string path = "/home/dev/Projects/batch-" + std::to_string(i / 500) + "/app-" + std::to_string(i);
    // Indexes 7, 1,007, 2,007 and so on get the odd part. The literal is split after \x01 because
    // a hex escape takes in all hex digits that follow, and `c` is one.
    if (i % 1'000 == 7) path += "/odd \"quote\" back\\slash\ttab\nline\x01" "ctl\x7f" "\u00e9";
    path += "/node_modules";
    store.sizes.emplace(path, cache::Sized{5'000 + i, 4'000 + i, 10'000 + i, 4'096 * i});
  }
  if (attributed > 0) {
    cache::Attributed a;
    // The map's iteration order is unspecified, so these are not the paths with the lowest i. The
    // list order must still survive the round trip for the stores to compare equal.
    for (const auto& [path, sized] : store.sizes) {
      if (a.fingerprint.size() == attributed) break;
      a.fingerprint.emplace_back(path, sized.bytes, sized.content_modified * 1'000'000'000 + 7);
      a.value.exclusive.push_back(sized.bytes / 2);
    }
    a.value.shared = {{{0, 1}, 4'096}, {{2, 3, 4}, 8'192}};
    a.measured = 20'000;
    store.attribution = std::move(a);
  }
  return store;
}

TEST(CacheFile, AHundredThousandSizesRoundTrip) {
  cache::Store store = big_store(cache::KEPT_SIZES, 20'000);
  std::string text = cache::format_store(store);
  EXPECT_GT(text.size(), std::size_t{1} << 20) << "more than the old read cap of 1 MiB";
  // A larger file would count as absent at the next load, so a full cache has to stay under
  // 100,000 * 1,024 bytes.
  EXPECT_LT(text.size(), cache::CACHE_FILE_LIMIT);
  std::optional<cache::Store> parsed = cache::parse_store(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, store);
}

TEST_F(Cache, FlushKeepsTheMostRecentSizesUpToTheLimit) {
  // A file as full as the cache may be, and one size more stored now: the oldest are dropped.
  const std::size_t extra = 88;
  write_cache(cache::format_store(big_store(cache::KEPT_SIZES + extra, 0)));
  cache::load();
  cache::put_measurement(dir_, TargetKind::Toolchain, 1, Timestamp{1, 0}, 10'000 + cache::KEPT_SIZES + extra);
  cache::flush();
  auto parsed = cache::parse_store(testing::read_file(file()));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->sizes.size(), cache::KEPT_SIZES);
  // The file held 100,088 sizes measured from 10,000 to 110,087, and the one stored at 110,088
  // makes 100,089. Trimming drops the 89 oldest, i = 0 to 88, so the oldest left was measured at
  // 10,089; app-88, checked below, is the last one dropped.
  for (const auto& [path, sized] : parsed->sizes) ASSERT_GE(sized.measured, 10'000u + extra + 1) << path;
  EXPECT_EQ(parsed->sizes.count(dir_.string()), 1u) << "the newest entry stays";
  EXPECT_EQ(parsed->sizes.count("/home/dev/Projects/batch-0/app-" + std::to_string(extra) + "/node_modules"), 0u)
      << "dropped from memory too";
}

TEST_F(Cache, AnUnusableFileStartsTheCacheEmpty) {
  // Its modified = 5000 equals the time SetUp gives dir_; with any other value the lookup would
  // miss even for the good file.
  const std::string good = "[sizes]\n\"" + dir_.string() +
                           "\" = { modified = 5000, content_modified = 1, measured = 1000, bytes = 9 }\n";
  std::vector<std::pair<const char*, std::string>> bad = {
      {"missing bytes", "[sizes.\"" + dir_.string() + "\"]\nmodified = 5000\ncontent_modified = 1\nmeasured = 1000\n"},
      {"negative number", "[sizes]\n\"" + dir_.string() +
                              "\" = { modified = 5000, content_modified = 1, measured = -1, bytes = 9 }\n"},
      {"wrong type", "[sizes]\n\"" + dir_.string() +
                         "\" = { modified = 5000, content_modified = 1, measured = 1000, bytes = \"9\" }\n"},
      {"sizes not a table", "sizes = 3\n"},
      {"truncated", good.substr(0, good.size() - 10)},
      {"not UTF-8", good + "# \xff\n"},
      {"attribution without value", "[attribution]\nfingerprint = []\nmeasured = 1\n"},
      {"fingerprint entry of two", "[attribution]\nfingerprint = [[\"/a\", 1]]\nmeasured = 1\n"
                                   "[attribution.value]\nexclusive = []\nshared = []\n"},
      {"position beyond 32 bits", "[attribution]\nfingerprint = []\nmeasured = 1\n"
                                  "[attribution.value]\nexclusive = []\nshared = [[[4294967296], 1]]\n"},
  };
  for (const auto& [what, text] : bad) {
    // The good file first puts an entry in memory, so a miss after the second load shows that a
    // bad file clears the store rather than leaving the old one. Without the assertion between
    // them, a good file that failed to load would go unnoticed.
    write_cache(good);
    cache::load();
    ASSERT_TRUE(cache::measurement_of(dir_, TargetKind::Cache, 1'000)) << "the good file loads";
    write_cache(text);
    cache::load();
    EXPECT_FALSE(cache::measurement_of(dir_, TargetKind::Cache, 1'000)) << what;
  }
}

TEST_F(Cache, SubTablesInlineTablesAndUnknownKeysAllRead) {
  // Besides the two unknown keys, `version` and `extra`, the text has keys in another order than
  // the writer's. The fast reader declines it at the first character, which leaves it to the
  // general parser.
  write_cache("version = 9\n[sizes.\"" + dir_.string() +
              "\"]\nmodified = 5000\ncontent_modified = 3\nmeasured = 1000\nbytes = 11\nextra = \"x\"\n"
              "[attribution]\nmeasured = 1000\nfingerprint = [ [\"/a\", 1, 2] ]\n"
              "value = { shared = [ [ [0, 1], 5 ] ], exclusive = [1] }\n");
  cache::load();
  EXPECT_EQ(cache::measurement_of(dir_, TargetKind::Cache, 1'000), (std::pair{std::uint64_t{11}, Timestamp{3, 0}}));
  Attribution expected{{1}, {{{0, 1}, 5}}};
  EXPECT_EQ(cache::attribution_for({{"/a", 1, 2}}, 1'000), expected);

  write_cache("[attribution]\nfingerprint = []\nmeasured = 0\n[attribution.value]\nexclusive = []\nshared = []\n");
  cache::load();
  EXPECT_EQ(cache::attribution_for({}, 0), Attribution{}) << "only an attribution: sizes are empty";
}

TEST_F(Cache, AnAttributionIsReusedForSixHoursForExactlyTheSameList) {
  Fingerprint fp = {{"/a", 10, 1}, {"/b", 20, 2}};
  Attribution value{{10, 20}, {}};
  cache::put_attribution(fp, value, 1'000);
  EXPECT_EQ(cache::attribution_for(fp, 1'000 + 21'600), value);
  EXPECT_EQ(cache::attribution_for(fp, 1'000 + 21'601), std::nullopt);
  EXPECT_EQ(cache::attribution_for(fp, std::nullopt), value) << "an unreadable clock does not expire it";
  EXPECT_EQ(cache::attribution_for(fp, 0), value) << "stored in the future counts as just now";
  // These lookups use the second of storing, so age cannot cause the miss; each differs from fp in
  // one respect.
  EXPECT_EQ(cache::attribution_for({{"/b", 20, 2}, {"/a", 10, 1}}, 1'000), std::nullopt) << "order";
  EXPECT_EQ(cache::attribution_for({{"/a", 10, 1}, {"/b", 21, 2}}, 1'000), std::nullopt) << "size";
  EXPECT_EQ(cache::attribution_for({{"/a", 10, 1}, {"/b", 20, 3}}, 1'000), std::nullopt) << "time";
  EXPECT_EQ(cache::attribution_for({{"/a", 10, 1}}, 1'000), std::nullopt) << "length";
  EXPECT_EQ(cache::attribution_for({{"/a", 10, 1}, {"/b/", 20, 2}}, 1'000), std::nullopt) << "path text";
}

TEST_F(Cache, ForgetDropsTheSizeTheAttributionAndTheKeptExtents) {
  fs::path other = tmp_ / "other";
  fs::create_directory(other);
  cache::put_measurement(dir_, TargetKind::Cache, 1, Timestamp{1, 0}, 0);
  cache::put_measurement(other, TargetKind::Cache, 2, Timestamp{1, 0}, 0);
  // The attribution lists only `other`, yet it has to go when dir_ is forgotten.
  cache::put_attribution({{other, 2, 0}}, Attribution{{2}, {}}, 0);
  Timestamp modified{1, 0};
  extent_cache::put_extents(dir_, 1, modified, TargetExtents{});
  ASSERT_TRUE(extent_cache::extents_of(dir_, 1, modified));

  cache::forget(dir_);
  EXPECT_FALSE(cache::measurement_of(dir_, TargetKind::Cache, 0));
  EXPECT_TRUE(cache::measurement_of(other, TargetKind::Cache, 0));
  EXPECT_FALSE(cache::attribution_for({{other, 2, 0}}, 0)) << "any removal invalidates the attribution";
  EXPECT_FALSE(extent_cache::extents_of(dir_, 1, modified));
}

TEST_F(Cache, ConcurrentStoresLookupsAndFlushesStayConsistent) {
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k) {
    // k is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, k] {
      for (int i = 0; i < 200; ++i) {
        cache::put_measurement(dir_, TargetKind::Cache, static_cast<std::uint64_t>(k * 1000 + i), Timestamp{1, 0}, 0);
        (void)cache::measurement_of(dir_, TargetKind::Cache, 0);
        if (i % 50 == 0) cache::flush();
        if (i % 70 == 0) cache::forget(tmp_ / "x");
      }
    });
  }
  for (auto& t : threads) t.join();
  // Which value the threads leave last is open. Storing 5 after the join gives the check a known
  // result and marks a change for the final flush to write.
  cache::put_measurement(dir_, TargetKind::Cache, 5, Timestamp{1, 0}, 0);
  cache::flush();
  auto parsed = cache::parse_store(testing::read_file(file()));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->sizes.at(dir_.string()).bytes, 5u);
}

TEST(CacheClock, NowIsTheCurrentSecond) {
  // Reading the clock on both sides allows for the second turning over between the calls, where a
  // test for equality would sometimes fail.
  auto before = static_cast<std::uint64_t>(Timestamp::now().secs);
  std::uint64_t now = cache::now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, static_cast<std::uint64_t>(Timestamp::now().secs));
}

}  // namespace
}  // namespace druvo
