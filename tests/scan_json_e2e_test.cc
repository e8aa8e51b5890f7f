// `druvo scan --json` on a home with real projects: the document parses, lists the same targets
// with the same sizes as the text table, and keeps the exact bytes of a path that is not UTF-8.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/scanner.h"
#include "core/text.h"
#include "tests/druvo_home.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using druvo::testing::ProcessOutput;
using druvo::testing::write_bytes;
using druvo::testing::write_file;
using nlohmann::json;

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

// The table's rows as path → (size text, tag): "  {size}  {days}d  [{tag}]  {path}".
std::map<std::string, std::pair<std::string, std::string>> table_rows(const std::string& out) {
  std::map<std::string, std::pair<std::string, std::string>> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::size_t open = line.find("  [");
    if (!line.starts_with("  ") || open == std::string::npos) continue;
    std::size_t close = line.find("]  ", open);
    std::istringstream head(line.substr(0, open));
    std::string size;
    head >> size;
    rows[line.substr(close + 3)] = {size, line.substr(open + 3, close - open - 3)};
  }
  return rows;
}

class ScanJsonE2E : public druvo::testing::DruvoHome {};

TEST_F(ScanJsonE2E, MatchesTheTableAndKeepsExactBytes) {
  const std::string odd = "caf\xe9 \xff";  // Latin-1 bytes: no UTF-8
  write_file(home / ".config/druvo/config.toml",
             "scan_dirs = [\"" + (home / "src").string() + "\"]\nscan_groups = [\"rust\", \"node_modules\"]\n");
  write_file(home / "src/rusty/Cargo.toml", "[package]\nname = \"rusty\"\n");
  write_bytes(home / "src/rusty/target/debug/rusty", 300000);
  write_file(home / "src/web/package.json", "{}");
  write_bytes(home / "src/web/node_modules/pad/index.js", 50000);
  write_file(home / "src" / odd / "Cargo.toml", "[package]\nname = \"odd\"\n");
  write_bytes(home / "src" / odd / "target/debug/odd", 120000);

  ProcessOutput table = druvo({"scan"});
  ASSERT_EQ(table.status, 0) << table.err;
  ProcessOutput r = druvo({"scan", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, table.err);
  json doc = json::parse(r.out);

  auto rows = table_rows(table.out);
  ASSERT_EQ(rows.size(), 3u) << table.out;
  ASSERT_EQ(doc["targets"].size(), rows.size()) << r.out;
  std::uint64_t total = 0;
  for (const json& t : doc["targets"]) {
    // The table escapes what is no UTF-8 text; the document keeps such bytes in path_base64.
    std::string shown = t.contains("path_base64") ? printable(decode_base64(t["path_base64"].get<std::string>()))
                                                  : t["path"].get<std::string>();
    ASSERT_EQ(rows.count(shown), 1u) << shown << "\n" << table.out;
    EXPECT_EQ(rows[shown].first, human_size(t["bytes"].get<std::uint64_t>())) << shown;
    EXPECT_EQ(rows[shown].second, t["kind"]) << shown;
    EXPECT_EQ(t["size_known"], true) << shown;
    EXPECT_GT(t["modified"]["seconds"].get<std::int64_t>(), 0) << shown;
    total += t["bytes"].get<std::uint64_t>();
  }
  EXPECT_EQ(doc["total_bytes"].get<std::uint64_t>(), total);
  EXPECT_EQ(doc["count"], 3);

  // The odd path round-trips through its base64 field to a folder that is there.
  int with_bytes = 0;
  for (const json& t : doc["targets"]) {
    if (!t.contains("path_base64")) continue;
    ++with_bytes;
    fs::path exact = decode_base64(t["path_base64"].get<std::string>());
    EXPECT_EQ(exact, home / "src" / odd / "target");
    EXPECT_TRUE(fs::is_directory(exact));
  }
  EXPECT_EQ(with_bytes, 1) << r.out;

  // With a group filter, only that group, as in the table.
  json node = json::parse(druvo({"scan", "-g", "node", "--json"}).out);
  ASSERT_EQ(node["targets"].size(), 1u);
  EXPECT_EQ(node["targets"][0]["path"], (home / "src/web/node_modules").string());
  EXPECT_EQ(node["groups"].size(), 1u);
}

}  // namespace
}  // namespace druvo
