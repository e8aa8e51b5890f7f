// druvo_bench: runs one stage of the core on the given paths and prints what it found and how
// long it took. Built with the project for the comparison script (bench/compare); not installed.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/stages.h"

namespace {

constexpr const char* USAGE =
    "usage: druvo_bench [--list] STAGE PATH...\n"
    "       druvo_bench --available STAGE\n"
    "stages:\n"
    "  discover ROOT...  search the roots for artifact folders of every kind (depth 8)\n"
    "  guard ROOT...     the same search, then the guards that keep folders from being offered\n"
    "  measure DIR...    measure each folder as one target: allocated bytes, newest time\n"
    "  extents DIR...    read the physical extents of each folder; exclusive and shared bytes\n"
    "  remove DIR...     remove each folder as one target, on up to four workers\n"
    "  cache N           write a measurement cache of N entries and time loading it\n"
    "--list prints every target found or handled; --available exits 0 when this build has the\n"
    "stage and 3 when the stage has not landed yet.\n";

// The exit status for a stage this build does not have, so that scripts can tell it from a failure.
constexpr int UNAVAILABLE = 3;

// One row of the table that main dispatches through. The bool given to run is the --list flag, and
// main asks available before it calls run, so a stage that this build lacks is never started.
struct StageEntry {
  std::string_view name;
  druvo::bench::StageOutcome (*run)(const druvo::bench::Paths&, bool);
  bool (*available)();
};

// Fills the availability column for stages that are in each build, so main can call the pointer
// without testing for null.
bool always() { return true; }

constexpr StageEntry STAGES[] = {
    {"discover", druvo::bench::discover_stage, always},
    {"guard", druvo::bench::guard_stage, always},
    {"measure", druvo::bench::measure_stage, druvo::bench::measure_available},
    {"extents", druvo::bench::extents_stage, always},
    {"remove", druvo::bench::remove_stage, druvo::bench::remove_available},
    {"cache", druvo::bench::cache_stage, always},
};

// The match is exact and case-sensitive. The pointer leads into the constant table, so it stays
// valid for the whole run; an unknown name gives null, which main turns into a usage error.
const StageEntry* find_stage(std::string_view name) {
  for (const StageEntry& s : STAGES) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "druvo_bench: %s\n%s", message.c_str(), USAGE);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool list = false, ask_available = false;
  int i = 1;
  // Options end at the first argument without a leading dash, so a --list after the stage name is
  // taken as a path. An empty argument also ends the loop, since its first character is the
  // terminator.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--list") {
      list = true;
    } else if (arg == "--available") {
      ask_available = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    } else {
      return usage_error("unknown option " + std::string(arg));
    }
  }
  if (i >= argc) return usage_error("no stage given");
  const StageEntry* stage = find_stage(argv[i]);
  if (stage == nullptr) return usage_error("unknown stage " + std::string(argv[i]));
  ++i;

  // Asked before the paths are checked, so --available needs none. With it the status alone is the
  // answer and stderr stays silent.
  if (!stage->available()) {
    if (!ask_available) {
      std::fprintf(stderr, "druvo_bench: the %s stage is not available in this build yet\n", argv[i - 1]);
    }
    return UNAVAILABLE;
  }
  if (ask_available) return 0;

  druvo::bench::Paths paths(argv + i, argv + argc);
  if (paths.empty()) return usage_error("no paths given");
  auto start = std::chrono::steady_clock::now();
  druvo::bench::StageOutcome outcome = stage->run(paths, list);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A string_view need not end in a null character, which %s needs, hence the copy.
  std::printf("%s: %s in %.3f s\n", std::string(stage->name).c_str(), outcome.summary.c_str(), secs);
  return outcome.status;
}
