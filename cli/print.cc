/*
 * Turns targets and removal results into text on the streams it is given. `print_table` walks the
 * groups in the order of `ALL_GROUPS`, adds up each one and hands its targets to `print_row`;
 * `print_result` splits its report between two streams. Sums saturate instead of wrapping, and
 * paths and messages pass through `printable` before they are written.
 */
#include "cli/print.h"

#include <iomanip>
#include <string>

#include "core/saturating.h"
#include "core/simulators.h"
#include "core/text.h"

namespace druvo::cli {

std::string_view heading(ArtifactGroup group) {
  switch (group) {
    case ArtifactGroup::Rust: return "Rust";
    case ArtifactGroup::NodeModules: return "Node Modules";
    case ArtifactGroup::BuildOutput: return "Build Output";
    case ArtifactGroup::Caches: return "Caches";
    case ArtifactGroup::Toolchains: return "Toolchains";
    case ArtifactGroup::Simulators: return "Simulators";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

namespace {

// Text already at or over `width` comes back whole, never cut; the test also keeps the unsigned
// `width - s.size()` from wrapping.
std::string pad_left(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

// `name` is written as it stands, so the caller must have escaped it.
void print_row(std::ostream& out, const TargetDir& target, std::uint64_t days, std::string_view name) {
  out << "  " << pad_left(human_size(target.size), 8) << "  " << pad_left(std::to_string(days), 3) << "d  ["
      << tag(target.kind) << "]  " << name << "\n";
}

void print_table(std::ostream& out, const std::vector<TargetDir>& targets, Timestamp now) {
  if (targets.empty()) {
    out << "No targets found.\n";
    return;
  }
  std::uint64_t total = 0;
  // A group missing from `ALL_GROUPS` would lose its rows and its share of the total, yet still
  // count in the "targets" figure.
  for (ArtifactGroup g : ALL_GROUPS) {
    std::uint64_t sum = 0;
    bool any = false;
    // A first pass for the sum, since the heading that shows it comes before the rows.
    for (const TargetDir& t : targets) {
      if (t.group() != g) continue;
      any = true;
      sum = sat_add(sum, t.size);
    }
    // Decided by `any`, not by the sum: a group whose targets are all 0 bytes still gets its
    // heading.
    if (!any) continue;
    total = sat_add(total, sum);
    out << "\n" << heading(g) << " \u2014 " << human_size(sum) << "\n";
    for (const TargetDir& t : targets) {
      if (t.group() != g) continue;
      // No age comes back for a time later than `now`; such a target shows 0 days.
      auto age = elapsed(t.modified, now);
      std::uint64_t days = age ? whole_days(*age) : 0;
      std::string name = printable(t.path);
      if (t.kind == TargetKind::Simulator) name = printable(simulators::label(t.path)) + "  " + name;
      print_row(out, t, days, name);
    }
  }
  out << "\nTotal: " << human_size(total) << " in " << targets.size() << " targets\n";
}

void print_result(std::ostream& out, std::ostream& err, const CleanResult& result) {
  out << "Done: freed " << human_size(result.freed) << " from " << result.removed << " dirs ("
      << result.failures.size() << " errors)\n";
  // Flushed before the first error line, so that the result comes first when both streams end at
  // the same terminal.
  out.flush();
  for (const CleanFailure& f : result.failures) {
    err << "  error: " << printable(f.path) << ": " << printable(f.message);
    // A refusal says itself that nothing was removed ("marked with .druvokeep; nothing was
    // removed"); saying it twice on one line reads as two things.
    if (f.partly_removed)
      err << " (partly removed)";
    else if (!std::string_view(f.message).ends_with(NOTHING_WAS_REMOVED))
      err << " (nothing removed)";
    err << "\n";
  }
}

void print_unmeasured(std::ostream& out, std::uint64_t n) {
  if (n == 0) return;
  if (n == 1)
    out << n << " target could not be measured, so its age is unknown and it was left alone.\n";
  else
    out << n << " targets could not be measured, so their ages are unknown and they were left alone.\n";
}

}  // namespace druvo::cli
