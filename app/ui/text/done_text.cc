/*
 * Works out the texts, figures and popover height for the summary of a finished clean. The items
 * that were not fully removed are split by state: those left in place are counted and summed,
 * while partial and failed ones are listed with their reason. The stopped count then feeds the row
 * count, which together with the size note decides the height.
 */
#include "app/ui/text/done_text.h"

#include <algorithm>

#include "app/ui/text/size_text.h"
#include "core/saturating.h"

namespace druvo::ui::done_text {

// Minutes start at 90 seconds: 89 gives "89s" and 90 gives "1m 30s". Zero is shown as "1s".
std::string elapsed_text(Duration elapsed) {
  std::uint64_t s = elapsed.secs;
  if (s >= 90) return std::to_string(s / 60) + "m " + std::to_string(s % 60) + "s";
  return std::to_string(std::max<std::uint64_t>(s, 1)) + "s";
}

std::string row_text(ArtifactGroup group) {
  switch (group) {
    case ArtifactGroup::Rust: return "Rust targets";
    case ArtifactGroup::NodeModules: return "node_modules";
    case ArtifactGroup::BuildOutput: return "Build output";
    case ArtifactGroup::Caches: return "Caches";
    case ArtifactGroup::Toolchains: return "Rust toolchains";
    case ArtifactGroup::Simulators: return "Simulator devices";
  }
  return "";
}

std::uint64_t scanned_bytes(const app::DoneSummary& summary) {
  std::uint64_t a = 0;
  for (const app::GroupSummary& g : summary.groups) a = sat_add(a, g.bytes);
  return a;
}

// True when the two sizes differ by at least a twentieth of the larger: 100 against 95 gives 5 *
// 20 >= 100, but 100 against 96 gives only 80. With nothing scanned there is nothing to compare.
bool shows_size_note(std::uint64_t a, std::uint64_t b) {
  if (a == 0) return false;
  std::uint64_t diff = a > b ? a - b : b - a;
  return sat_mul(diff, 20) >= std::max(a, b);
}

std::string size_note(std::uint64_t a, std::uint64_t b) {
  std::string figures = "The removed directories measured " + header::scan_size(a) +
                        " when scanned; the volume's free space rose by " + header::scan_size(b) + ". ";
  // Shared blocks only ever make the gain smaller than the scan; a larger gain comes from the
  // folders' own blocks, which a scanned size (files only) leaves out.
  std::string cause = b > a ? "A scanned size leaves out the blocks the folders themselves take"
                            : "A scanned size counts shared blocks (reflinks), which removing one copy does not give back";
  return figures + cause + ", and free space also moves with whatever else was written meanwhile.";
}

Stopped stopped(const std::optional<app::CleanProgress>& finished) {
  Stopped out;
  if (!finished) return out;
  for (const app::CleanItem& item : finished->items) {
    if (item.state != app::ItemState::LeftInPlace) continue;
    ++out.count;
    out.bytes = sat_add(out.bytes, item.size);
  }
  return out;
}

std::vector<StillThere> still_there(const std::optional<app::CleanProgress>& finished) {
  std::vector<StillThere> out;
  if (!finished) return out;
  for (const app::CleanItem& item : finished->items) {
    if (item.state != app::ItemState::Partial && item.state != app::ItemState::Failed) continue;
    out.push_back(
        {item.name, item.reason, sat_sub(item.size, item.freed), item.state == app::ItemState::Partial});
  }
  return out;
}

// The reason follows a colon after the partial text but a dash after a bare name; without a
// reason, a failed item is just its name.
std::string still_there_line(const StillThere& item) {
  std::string line = item.name;
  if (item.partly) line += " — partly removed, " + header::scan_size(item.left) + " still there";
  if (!item.reason.empty()) line += (item.partly ? ": " : " — ") + item.reason;
  return line;
}

// Stopped and failed items take one row each however many there are, and none at zero.
std::size_t row_count(const app::DoneSummary& summary, const Stopped& stopped) {
  return summary.groups.size() + (summary.left_count > 0 ? 1 : 0) + (stopped.count > 0 ? 1 : 0) +
         (summary.failed > 0 ? 1 : 0);
}

double popover_height(const std::optional<app::DoneSummary>& summary, const Stopped& stopped,
                      double still_there_height) {
  if (!summary) return 126;
  // Two groups and a stopped row make 3 * 34 + 254 = 356, then 428 with the final 72, before any
  // still-there height or size note.
  double h = double(row_count(*summary, stopped)) * 34 + 254 + still_there_height;
  if (shows_size_note(scanned_bytes(*summary), summary->gained)) h += 86;
  return h + 10 + 62;
}

}  // namespace druvo::ui::done_text
