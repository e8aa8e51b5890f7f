// The stages of the core that druvo_bench runs, one per command. Each runs its stage exactly as
// the programs do, prints what it found (the details only when asked) and returns a one-line
// summary; the caller times the call.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace druvo::bench {

struct StageOutcome {
  int status = 0;       // the program's exit status: 0, or 1 when some path could not be handled
  std::string summary;  // "1234 targets (…)", printed after the stage's name with the time
};

using Paths = std::vector<std::filesystem::path>;

// The discovery walk over `roots` for every artifact name, to the default depth of 8.
StageOutcome discover_stage(const Paths& roots, bool list);
// The same walk, then the guards that keep folders from being offered (git-tracked files, keep
// markers, other users' folders, mount points), with the roots as scan roots; times the guards
// apart in its summary.
StageOutcome guard_stage(const Paths& roots, bool list);
// Size measurement of each folder as one target; prints "BYTES<TAB>PATH" per folder.
StageOutcome measure_stage(const Paths& dirs, bool list);
// Physical extents of each folder, split into exclusive and shared bytes.
StageOutcome extents_stage(const Paths& dirs, bool list);
// Removal of each folder as one target, on up to four workers.
StageOutcome remove_stage(const Paths& dirs, bool list);
// Loading the measurement cache: writes a cache of N entries (the one argument) into a temporary
// home and loads it five times; the summary gives the fastest and the median load.
StageOutcome cache_stage(const Paths& entries, bool list);

// Whether this build has the measuring walk and the deleter: until their modules land, the core
// holds stand-ins that measure nothing and remove nothing. Each check runs its stage on a tiny
// folder of its own under the temporary folder.
bool measure_available();
bool remove_available();

}  // namespace druvo::bench
