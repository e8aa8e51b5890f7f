/*
 * Turns scan results into one indented JSON document. print_json walks the groups, has target_json
 * build an object for each target, adds up sizes, then appends the kept folders. Both kinds of
 * entry go through put_path, which adds a base64 copy when the path is not valid UTF-8.
 * ordered_json writes keys in insertion order, so the order of the assignments is the order in the
 * output.
 */
#include "cli/json.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/saturating.h"
#include "core/simulators.h"
#include "core/text.h"
#include "core/tool_caches.h"

namespace druvo::cli {

bool json_wanted(const std::vector<std::string>& options) {
  return std::find(options.begin(), options.end(), "--json") != options.end();
}

// Three bytes become four characters. "fo" gives n = 0x666F00, whose 6-bit parts 25, 38 and 60 are
// Z, m and 8; the fourth has no input bits and becomes =.
std::string base64(std::string_view bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Not written as size - 2, which would wrap on inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Going through uint8_t keeps a negative char such as 0xff from sign-extending over the other
    // bytes.
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16 | std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
                      std::uint8_t(bytes[i + 2]);
    out += ALPHABET[n >> 18 & 63];
    out += ALPHABET[n >> 12 & 63];
    out += ALPHABET[n >> 6 & 63];
    out += ALPHABET[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += ALPHABET[n >> 18 & 63];
    out += ALPHABET[n >> 12 & 63];
    out += rest == 2 ? ALPHABET[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

void put_path(nlohmann::ordered_json& j, const std::filesystem::path& path) {
  const std::string& raw = path.native();
  j["path"] = display(path);
  if (!is_valid_utf8(raw)) j["path_base64"] = base64(raw);
}

nlohmann::ordered_json target_json(const TargetDir& t, const VerifiedTimes& verified) {
  nlohmann::ordered_json j;
  put_path(j, t.path);
  j["kind"] = std::string(tag(t.kind));
  j["group"] = std::string(key(t.group()));
  if (t.kind == TargetKind::Simulator) j["label"] = utf8_lossy(simulators::label(t.path));
  if (t.kind == TargetKind::Cache)
    if (std::optional<std::string> label = tool_caches::label(t.path)) j["label"] = utf8_lossy(*label);
  // Not tied to a kind: a Build virtualenv can have a cost but no label.
  if (std::optional<std::string_view> cost = tool_caches::regenerates(t.path)) j["regenerates"] = std::string(*cost);
  j["bytes"] = t.size;
  // Clamped so that bytes minus shared_bytes cannot fall below zero.
  j["shared_bytes"] = std::min(t.shared, t.size);
  j["modified"] = {{"seconds", t.modified.secs}, {"nanoseconds", t.modified.nanos}};
  j["size_known"] = verified.count(t.path) > 0;
  return j;
}

}  // namespace

void print_json(std::ostream& out, const std::vector<TargetDir>& targets, const VerifiedTimes& verified,
                const std::vector<KeptDir>& kept) {
  nlohmann::ordered_json doc;
  // Set up front so an empty scan gives [] rather than null.
  doc["targets"] = nlohmann::ordered_json::array();
  nlohmann::ordered_json groups = nlohmann::ordered_json::object();
  std::uint64_t total = 0;
  // One pass over the list per group keeps the caller's order inside each group. ALL_GROUPS must
  // cover every target's group: one outside it would go unlisted yet still be included in "count".
  for (ArtifactGroup g : ALL_GROUPS) {
    std::uint64_t sum = 0;
    std::uint64_t count = 0;
    for (const TargetDir& t : targets) {
      if (t.group() != g) continue;
      doc["targets"].push_back(target_json(t, verified));
      sum = sat_add(sum, t.size);
      ++count;
    }
    if (count == 0) continue;
    groups[std::string(key(g))] = {{"bytes", sum}, {"count", count}};
    total = sat_add(total, sum);
  }
  doc["groups"] = std::move(groups);
  doc["total_bytes"] = total;
  doc["count"] = targets.size();
  doc["kept"] = nlohmann::ordered_json::array();
  for (const KeptDir& k : kept) {
    nlohmann::ordered_json j;
    put_path(j, k.path);
    j["kind"] = std::string(tag(k.kind));
    j["reason"] = std::string(reason_key(k.reason));
    j["why"] = kept_why(k);
    doc["kept"].push_back(std::move(j));
  }
  // Every text above is valid UTF-8 already; replacing is only a guard against a throw.
  out << doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

}  // namespace druvo::cli
