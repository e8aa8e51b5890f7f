/*
 * Checks the JSON output at two levels: print_json called directly with hand-made targets, and
 * whole runs of the program over a stubbed Pipeline. The direct tests build their input with make
 * and read the result back through document, which parses it; decode_base64 undoes the path
 * encoding without using the encoder. The run tests use Fixed to supply targets and kept folders,
 * then compare standard output and standard error separately. The last test covers the version
 * words.
 */
#include "cli/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/commands.h"
#include "cli/version.h"

namespace druvo::cli {
namespace {

using nlohmann::json;

// Collects 6 bits per character and emits a byte once 8 are held. For "Zg==", Z is 25 and g is 32,
// so bits is 1632 with n = 12; shifting right by 4 gives 102, which is f, and the = ends the loop
// with 4 padding bits dropped. Input must keep to the alphabet, since find gives npos for anything
// else.
std::string decode_base64(std::string_view text) {
  static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int n = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = bits << 6 | static_cast<std::uint32_t>(ALPHABET.find(c));
    n += 6;
    if (n >= 8) {
      n -= 8;
      out += static_cast<char>(bits >> n & 0xff);
    }
  }
  return out;
}

TEST(Base64Test, EncodesTheStandardVectors) {
  // RFC 4648, section 10, and bytes above 0x7f.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x80", "//6A"},
  };
  // The decoder is checked on the same pairs because a later test relies on it to recover raw
  // paths. The last pair has high bytes, which would spoil the result if they were sign-extended.
  for (auto [in, want] : cases) {
    EXPECT_EQ(base64(in), want) << in;
    EXPECT_EQ(decode_base64(want), in);
  }
}

TargetDir make(std::string path, TargetKind kind, std::uint64_t size, Timestamp modified = {1'700'000'000, 5}) {
  return TargetDir{.path = path, .modified = modified, .size = size, .kind = kind};
}

// Parsing throws on malformed output, which fails the calling test. The plain json type sorts its
// keys, so key order is not checked here.
json document(const std::vector<TargetDir>& targets, const VerifiedTimes& verified) {
  std::ostringstream out;
  print_json(out, targets, verified);
  EXPECT_EQ(out.str().back(), '\n');
  return json::parse(out.str());
}

// Input sizes run 9000, 5000, 3000, 1000, but rust precedes node_modules in the group order, so
// the 5000 and 3000 rows move ahead of the 9000 one.
TEST(JsonTest, ListsTargetsInTableOrderWithTheirFieldsAndTotals) {
  // Largest first, as measurement leaves them; the document groups them as the table does.
  std::vector<TargetDir> targets = {
      make("/h/p/node_modules", TargetKind::NodeModules, 9000),
      make("/h/p/target", TargetKind::Target, 5000, {1'600'000'000, 999'999'999}),
      make("/tmp/t", TargetKind::TmpTarget, 3000),
      make("/h/.cache/pip", TargetKind::Cache, 1000),
  };
  VerifiedTimes verified = {{"/h/p/node_modules", {1'700'000'000, 5}}, {"/h/p/target", {1'600'000'000, 999'999'999}}};
  targets[0].shared = 8000;  // hard-linked from a package store
  json doc = document(targets, verified);

  std::vector<std::string> paths;
  for (const json& t : doc["targets"]) paths.push_back(t["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"/h/p/target", "/tmp/t", "/h/p/node_modules", "/h/.cache/pip"}));

  const json& rust = doc["targets"][0];
  EXPECT_EQ(rust["kind"], "target");
  EXPECT_EQ(rust["group"], "rust");
  EXPECT_EQ(rust["bytes"], 5000);
  EXPECT_EQ(rust["shared_bytes"], 0);
  // Input index 0 is output index 2 after grouping; 8000 is under the size of 9000, so the clamp
  // leaves it alone.
  EXPECT_EQ(doc["targets"][2]["shared_bytes"], 8000);
  EXPECT_EQ(rust["modified"]["seconds"], 1'600'000'000);
  EXPECT_EQ(rust["modified"]["nanoseconds"], 999'999'999);
  EXPECT_EQ(rust["size_known"], true);
  EXPECT_FALSE(rust.contains("path_base64"));
  EXPECT_EQ(doc["targets"][1]["kind"], "tmp-target");
  EXPECT_EQ(doc["targets"][1]["group"], "rust");
  EXPECT_EQ(doc["targets"][1]["size_known"], false);
  EXPECT_EQ(doc["targets"][3]["group"], "caches");

  // rust is 5000 + 3000. The exact comparison also proves that groups with no targets are absent.
  EXPECT_EQ(doc["groups"], json::parse(R"({"rust": {"bytes": 8000, "count": 2},
                                            "node_modules": {"bytes": 9000, "count": 1},
                                            "caches": {"bytes": 1000, "count": 1}})"));
  EXPECT_EQ(doc["total_bytes"], 18000);
  EXPECT_EQ(doc["count"], 4);
}

TEST(JsonTest, ToolCachesCarryTheirLabelsAndWhatRemovalCosts) {
  struct Case {
    const char* path;
    TargetKind kind;
    std::optional<std::string> label, regenerates;
  };
  // The rows cover label and cost together, either one alone, and neither, because the two fields
  // are filled separately.
  const Case cases[] = {
      {"/h/.cache/huggingface/hub", TargetKind::Cache, "Hugging Face models", "re-downloads models"},
      {"/h/.cache/JetBrains/CLion2024.2", TargetKind::Cache, "CLion2024.2 caches", "re-indexes"},
      {"/h/.konan/cache", TargetKind::Cache, "Kotlin/Native cache", std::nullopt},
      {"/h/.cache/pypoetry/virtualenvs/app-Xy3_a1b2-py3.12", TargetKind::Build, std::nullopt, "re-installs"},
      {"/h/.cache/pip", TargetKind::Cache, std::nullopt, std::nullopt},
      {"/h/p/.cache/clangd", TargetKind::Build, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Copied by value, as a reference into the temporary document would dangle after this
    // statement.
    json t = document({make(c.path, c.kind, 10)}, {})["targets"][0];
    // contains comes first: operator[] on a missing key would insert null, and converting that to
    // a string throws.
    EXPECT_EQ(t.contains("label") ? std::optional<std::string>(t["label"]) : std::nullopt, c.label) << c.path;
    EXPECT_EQ(t.contains("regenerates") ? std::optional<std::string>(t["regenerates"]) : std::nullopt,
              c.regenerates)
        << c.path;
  }
}

TEST(JsonTest, NothingFoundIsAnEmptyList) {
  json doc = document({}, {});
  EXPECT_EQ(doc["targets"], json::array());
  EXPECT_EQ(doc["groups"], json::object());
  EXPECT_EQ(doc["total_bytes"], 0);
  EXPECT_EQ(doc["count"], 0);
}

// The largest value plus 7 would wrap to 6; both sums must stay at the maximum instead. The
// target's own figure shows that a full 64-bit number survives the trip through JSON unrounded.
TEST(JsonTest, TotalsSaturate) {
  std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  json doc = document({make("/a/target", TargetKind::Target, max), make("/b/target", TargetKind::Target, 7)}, {});
  EXPECT_EQ(doc["groups"]["rust"]["bytes"].get<std::uint64_t>(), max);
  EXPECT_EQ(doc["total_bytes"].get<std::uint64_t>(), max);
  EXPECT_EQ(doc["targets"][0]["bytes"].get<std::uint64_t>(), max);
}

TEST(JsonTest, PathsThatAreNotUtf8KeepTheirExactBytes) {
  // In turn: bytes that never occur in UTF-8, a lead byte without its continuation, an encoded
  // surrogate, and a valid name whose backslash and quote need JSON escaping.
  const std::string names[] = {"/h/\xff\xfe/target", "/h/caf\xe9/target", "/h/\xed\xa0\x80/target",
                               "/h/%41\\\"/target"};
  for (const std::string& raw : names) {
    json doc = document({make(raw, TargetKind::Target, 1)}, {});
    const json& t = doc["targets"][0];
    std::string readable = t["path"];
    if (t.contains("path_base64")) {
      EXPECT_EQ(decode_base64(t["path_base64"].get<std::string>()), raw);
      EXPECT_NE(readable.find("\xef\xbf\xbd"), std::string::npos) << "bad bytes are shown as U+FFFD";
    } else {
      // Valid UTF-8 stands in "path" exactly, whatever it holds.
      EXPECT_EQ(readable, raw);
    }
  }
  EXPECT_TRUE(document({make(names[0], TargetKind::Target, 1)}, {})["targets"][0].contains("path_base64"));
}

// The program over fixed targets: the options reach the scan as they do for the table.
struct Fixed {
  std::vector<TargetDir> found;
  std::vector<KeptDir> kept;
  std::vector<Config> discovered_with;
  // The discover step captures this, so the Fixed object must outlive the pipeline it returns.
  Pipeline pipeline() {
    Pipeline p;
    p.load_config = [] {
      LoadedConfig loaded;
      // Turns on every group in ALL_GROUPS, so any narrowing seen in a test comes from the
      // command-line options.
      for (ArtifactGroup g : ALL_GROUPS) loaded.config.scan_groups.emplace_back(key(g));
      return loaded;
    };
    p.home = [] { return std::optional<std::filesystem::path>("/home/u"); };
    // Applies the group filter to found but hands back kept whole, whatever the groups.
    p.discover = [this](const Config& c) {
      discovered_with.push_back(c);
      Discovery out;
      for (const TargetDir& t : found)
        if (c.scans(t.group())) out.targets.push_back(t);
      out.kept = kept;
      return out;
    };
    // Reports every target as fully read, which makes size_known true, and leaves the sizes as
    // given.
    p.measure = [](std::vector<TargetDir>& t, std::vector<KeptDir>&) {
      VerifiedTimes v;
      for (const TargetDir& d : t) v[d.path] = d.modified;
      return v;
    };
    p.now = [] { return Timestamp{1'800'000'000, 0}; };
    return p;
  }
};

// Puts the flag before and after -g, with the long and short command names, to show that its place
// does not matter.
TEST(JsonTest, ScanJsonCombinesWithTheGroupFilter) {
  Fixed fixed;
  fixed.found = {make("/p/target", TargetKind::Target, 10), make("/p/node_modules", TargetKind::NodeModules, 20)};
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"scan", "--json", "-g", "node"}, {"s", "-g", "node", "--json"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(run(args, fixed.pipeline(), out, err), 0);
    json doc = json::parse(out.str());
    ASSERT_EQ(doc["targets"].size(), 1u) << out.str();
    EXPECT_EQ(doc["targets"][0]["path"], "/p/node_modules");
    EXPECT_EQ(doc["targets"][0]["size_known"], true);
    // Progress stays on standard error, as for the table.
    EXPECT_EQ(err.str(), "Scanning... found 1 targets\n");
  }
  // "-g --json": the flag is the group's value, names no group, and still asks for JSON.
  std::ostringstream out, err;
  EXPECT_EQ(run({"scan", "-g", "--json"}, fixed.pipeline(), out, err), 0);
  // Both targets come back, so the unknown group name leaves the scan unfiltered.
  EXPECT_EQ(json::parse(out.str())["count"], 2);
}

TEST(JsonTest, KeptFoldersAreListedWithTheirReasonsAndCountedOnStandardError) {
  Fixed fixed;
  fixed.found = {make("/p/dist", TargetKind::Build, 10)};
  // Six reasons over seven folders: GitTracked appears twice to exercise the plural wording. The
  // last two carry a detail string that must end up in "why".
  fixed.kept = {{"/p/build", TargetKind::Build, KeepReason::GitTracked},
                {"/p/node_modules", TargetKind::NodeModules, KeepReason::GitTracked},
                {"/p/old/target", TargetKind::Target, KeepReason::KeepMarker},
                {"/tmp/x-target", TargetKind::TmpTarget, KeepReason::OtherUser},
                {"/p/m\xff/node_modules", TargetKind::NodeModules, KeepReason::MountPoint},
                {"/p/s/build", TargetKind::Build, KeepReason::GitUnreadable, "unsupported index extension 'sdir'"},
                {"/p/.venv", TargetKind::Build, KeepReason::HoldsRepository, "/p/.venv/src/lib"}};
  std::ostringstream out, err;
  EXPECT_EQ(run({"scan", "--json"}, fixed.pipeline(), out, err), 0);
  json doc = json::parse(out.str());
  ASSERT_EQ(doc["kept"].size(), 7u) << out.str();
  EXPECT_EQ(doc["kept"][0], json::parse(R"({"path": "/p/build", "kind": "build", "reason": "git_tracked",
                                            "why": "holds files tracked by git"})"));
  EXPECT_EQ(doc["kept"][2]["reason"], "keep_marker");
  EXPECT_EQ(doc["kept"][3]["kind"], "tmp-target");
  EXPECT_EQ(doc["kept"][3]["reason"], "other_user");
  EXPECT_EQ(doc["kept"][4]["reason"], "mount_point");
  EXPECT_EQ(doc["kept"][4]["path_base64"], base64("/p/m\xff/node_modules"));
  EXPECT_EQ(doc["kept"][5]["reason"], "git_unreadable");
  EXPECT_EQ(doc["kept"][5]["why"], "in a git repository Druvo cannot read: unsupported index extension 'sdir'");
  EXPECT_EQ(doc["kept"][6]["reason"], "holds_repository");
  EXPECT_EQ(doc["kept"][6]["why"], "holds a git repository at /p/.venv/src/lib");
  EXPECT_EQ(doc["count"], 1);
  // One line per reason, not per folder, and not in list order: the unreadable repository is
  // reported second though it stands sixth in kept.
  EXPECT_EQ(err.str(),
            "Scanning... found 1 targets\n"
            "kept 2 folders that hold files tracked by git\n"
            "kept 1 folder in a git repository Druvo cannot read\n"
            "kept 1 folder that holds a git repository\n"
            "kept 1 folder marked with .druvokeep\n"
            "kept 1 folder owned by another user\n"
            "kept 1 folder that is or lies on a mount point\n");

  // Nothing kept: an empty list, and no line.
  fixed.kept.clear();
  std::ostringstream out2, err2;
  EXPECT_EQ(run({"scan", "--json"}, fixed.pipeline(), out2, err2), 0);
  EXPECT_EQ(json::parse(out2.str())["kept"], json::array());
  EXPECT_EQ(err2.str(), "Scanning... found 1 targets\n");
}

TEST(VersionTest, PrintsNameAndVersionAndTouchesNothingElse) {
  // Just the name and the final newline are pinned, so a new version number does not break the
  // test.
  EXPECT_EQ(VERSION_TEXT.substr(0, 6), "druvo ");
  EXPECT_EQ(VERSION_TEXT.back(), '\n');
  for (const char* word : {"--version", "-V"}) {
    std::ostringstream out, err;
    // An empty pipeline: any configuration load or scan would throw.
    EXPECT_EQ(run({word}, Pipeline{}, out, err), 0);
    EXPECT_EQ(out.str(), VERSION_TEXT);
    EXPECT_EQ(err.str(), "");
  }
  // Only in first place; later it is an option no command uses.
  EXPECT_FALSE(is_version_word("-v"));
  // The dashes are part of the word, just as case is for -V.
  EXPECT_FALSE(is_version_word("version"));
}

}  // namespace
}  // namespace druvo::cli
