/*
 * Asks the simctl tool which simulator devices exist, offers the shut-down ones as removal targets
 * and hands a chosen one back to the tool. Both jobs go through `listing`, which feeds the output
 * of `run` to `parse_listing`; an error on that path is returned by `clean`, while `collect` just
 * adds nothing. `collect` also fills the process-wide `LABELS` map, which `label` reads under the
 * same mutex. `clean` relies on nothing `collect` left behind: it takes the UDID from the folder's
 * name and checks path and state again before it acts.
 */
#include "core/simulators.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

#include "core/home.h"
#include "core/os_error.h"
#include "core/probe.h"
#include "core/process.h"
#include "core/text.h"

namespace druvo::simulators {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Uses `lstat` so that the link itself is looked at, not what it points to. A path that cannot be
// examined, such as a missing one, counts as no link.
bool is_link(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Paths as lists of components, so "a/b", "a/b/" and "a/./b" name the same device.
fs::path normal_key(const fs::path& p) {
  fs::path out;
  for (const fs::path& c : p) {
    if (c.empty() || c == ".") continue;
    out /= c;
  }
  return out;
}

// Where the first ill-formed sequence of `s` starts: each step takes the shortest well-formed
// character at the current place.
std::size_t first_invalid_utf8(std::string_view s) {
  // For "ab\xFFc" the steps reach 2, where no length from 1 up to the end of the text is well
  // formed, so 2 is returned.
  std::size_t lo = 0;
  while (lo < s.size()) {
    std::size_t len = 1;
    while (len <= 4 && lo + len <= s.size() && !is_valid_utf8(s.substr(lo, len))) ++len;
    // A length of 5 means no character starts here; running past the end means the last one is cut
    // short.
    if (len > 4 || lo + len > s.size()) break;
    lo += len;
  }
  return lo;
}

// The pointer leads into `object` and lives no longer than it. A member holding JSON null is
// found, so it fails as a wrong type rather than as missing.
const json* member(const json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

Result<Device> parse_device(const json& j) {
  if (!j.is_object()) return fail("invalid type: expected a device object");
  Device d;
  struct Text {
    const char* name;
    std::string* into;
  } texts[] = {{"udid", &d.udid}, {"name", &d.name}, {"state", &d.state}};
  for (const Text& t : texts) {
    const json* v = member(j, t.name);
    if (!v) return fail(std::string("missing field `") + t.name + "`");
    if (!v->is_string()) return fail(std::string("invalid type for `") + t.name + "`: expected a string");
    *t.into = v->get<std::string>();
  }
  const json* available = member(j, "isAvailable");
  if (!available) return fail("missing field `isAvailable`");
  if (!available->is_boolean()) return fail("invalid type for `isAvailable`: expected a boolean");
  d.available = available->get<bool>();
  return d;
}

// `from_chars` accepts no plus sign, so one is taken off first. The whole piece must be digits
// that fit 32 bits: "+17" passes, while "17b", "+" and "4294967296" do not.
bool parses_u32(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return false;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  return ec == std::errc() && end == piece.data() + piece.size();
}

}  // namespace

Labels& LABELS() {
  static Labels labels;
  return labels;
}

fs::path devices_folder(const fs::path& home) {
  return home / "Library/Developer/CoreSimulator/Devices";
}

Result<std::string> run(const std::vector<std::string>& args, const fs::path& tool) {
  Result<process::Output> ran = process::run(tool, args);
  if (!ran) return fail(ran.error());
  if (!ran->success()) {
    std::string err = utf8_lossy(ran->err);
    std::string_view first(err);
    first = first.substr(0, first.find('\n'));
    if (first.ends_with('\r')) first.remove_suffix(1);
    return fail(first.empty() ? "simctl failed" : std::string(first));
  }
  if (!is_valid_utf8(ran->out))
    return fail("invalid utf-8 sequence from index " + std::to_string(first_invalid_utf8(ran->out)));
  return std::move(ran->out);
}

Result<Listing> parse_listing(const std::string& text) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    return fail(e.what());
  }
  if (!doc.is_object()) return fail("invalid type: expected a listing object");
  const json* devices = member(doc, "devices");
  if (!devices) return fail("missing field `devices`");
  if (!devices->is_object()) return fail("invalid type for `devices`: expected an object");
  Listing out;
  // The object keeps its keys sorted byte-wise, which is the order runtimes are visited in.
  for (const auto& [runtime, list] : devices->items()) {
    if (!list.is_array()) return fail("invalid type for `" + runtime + "`: expected an array");
    std::vector<Device> parsed;
    for (const json& j : list) {
      Result<Device> d = parse_device(j);
      if (!d) return fail(d.error());
      parsed.push_back(std::move(*d));
    }
    out.runtimes.emplace_back(runtime, std::move(parsed));
  }
  return out;
}

Result<Listing> listing(const fs::path& tool) {
  Result<std::string> text = run({"simctl", "list", "devices", "-j"}, tool);
  if (!text) return fail(text.error());
  return parse_listing(*text);
}

void collect(std::vector<TargetDir>& targets) {
  collect(targets, home_dir(), XCRUN);
}

void collect(std::vector<TargetDir>& targets, const std::optional<fs::path>& home, const fs::path& tool) {
  if (!home) return;
  const fs::path devices = devices_folder(*home);
  Result<Listing> list = listing(tool);
  if (!list) return;
  Labels& labels = LABELS();
  // Taken only after the tool has answered, so a slow listing does not hold up `label`.
  std::lock_guard lock(labels.mutex);
  for (const auto& [runtime, devs] : list->runtimes) {
    for (const Device& d : devs) {
      // The identifier becomes a path component below; its fixed shape rules out a slash or `..`.
      if (d.state != "Shutdown" || !is_udid(d.udid)) continue;
      fs::path dir = devices / d.udid;
      if (!probe::is_real_dir(dir)) continue;
      const fs::path caches = dir / "data/Library/Caches";
      // The caches lie inside the device folder added below, so keeping both would offer the same
      // files twice.
      std::erase_if(targets, [&](const TargetDir& t) { return t.path == caches; });
      labels.by_path[normal_key(dir)] = d.name + " \u00B7 " + runtime_label(runtime);
      targets.push_back(TargetDir{dir, Timestamp::epoch(), 0, TargetKind::Simulator});
    }
  }
}

std::string label(const fs::path& device_dir) {
  {
    Labels& labels = LABELS();
    std::lock_guard lock(labels.mutex);
    auto it = labels.by_path.find(normal_key(device_dir));
    if (it != labels.by_path.end()) return it->second;
  }
  return utf8_lossy(normal_key(device_dir).filename().native());
}

Status clean(const fs::path& device_dir) {
  return clean(device_dir, home_dir(), XCRUN);
}

Status clean(const fs::path& device_dir, const std::optional<fs::path>& home, const fs::path& tool) {
  if (!home) return fail("simulator home unavailable");
  const fs::path devices = devices_folder(*home);
  const fs::path dir = normal_key(device_dir);
  const std::string udid = dir.filename().native();
  if (udid.empty() || !is_valid_utf8(udid)) return fail("missing simulator UDID");
  // The comparison is of path text and cannot see a link, so the devices folder and the device
  // folder are examined separately. All this happens before the tool is started.
  if (dir.parent_path() != normal_key(devices) || !is_udid(udid) || is_link(devices) || is_link(dir))
    return fail("invalid simulator path");
  Result<Listing> list = listing(tool);
  if (!list) return fail(list.error());
  for (const auto& [runtime, devs] : list->runtimes) {
    for (const Device& d : devs) {
      // Letter case counts: `is_udid` accepts both cases, but the folder's name must be spelled as
      // the listing has it.
      if (d.udid != udid) continue;
      if (d.state != "Shutdown") return fail("simulator is no longer Shutdown");
      Result<std::string> done = run({"simctl", d.available ? "erase" : "delete", udid}, tool);
      if (!done) return fail(done.error());
      return Status::success();
    }
  }
  return fail("simulator no longer listed");
}

bool is_device_fs(const fs::path& path) {
  bool after_core_device = false;
  for (const fs::path& c : path) {
    if (after_core_device && c == "DeviceFS") return true;
    after_core_device = c == "CoreDevice";
  }
  return false;
}

// Takes the text after the last dot and splits it at dashes: a system name, then the leading run
// of numbers joined by dots, then the rest joined by dashes. "x.iOS-17-beta-2" gives "iOS", "17"
// and "beta-2", since a number after a non-number no longer belongs to the version.
std::string runtime_label(std::string_view runtime_id) {
  std::size_t dot = runtime_id.rfind('.');
  std::string_view last = dot == std::string_view::npos ? runtime_id : runtime_id.substr(dot + 1);
  std::vector<std::string_view> pieces;
  // At least one piece is stored even for an empty identifier, which `pieces[0]` below depends on.
  for (std::size_t start = 0;;) {
    std::size_t dash = last.find('-', start);
    pieces.push_back(
        last.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  std::string system(pieces[0]), version, suffix;
  std::size_t i = 1;
  for (; i < pieces.size() && parses_u32(pieces[i]); ++i) {
    if (!version.empty()) version += '.';
    version += pieces[i];
  }
  for (std::size_t first = i; i < pieces.size(); ++i) {
    if (i > first) suffix += '-';
    suffix += pieces[i];
  }
  std::string out;
  for (const std::string* part : {&system, &version, &suffix}) {
    if (part->empty()) continue;
    if (!out.empty()) out += ' ';
    out += *part;
  }
  return out;
}

bool is_udid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    char c = text[i];
    // `isxdigit` is undefined for negative values, which a plain `char` can hold, hence the cast.
    if (dash_place ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace druvo::simulators
