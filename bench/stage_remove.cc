#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "bench/stages.h"
#include "core/cleaner.h"

namespace druvo::bench {

StageOutcome remove_stage(const Paths& dirs, bool list) {
  std::vector<TargetDir> targets;
  for (const auto& d : dirs) {
    // Identified here, as discovery would: removal refuses a folder nobody identified.
    TargetDir t{d, Timestamp::epoch(), 0, TargetKind::Build};
    t.id = dir_id(d);
    targets.push_back(std::move(t));
  }
  CleanResult result = clean_all(targets);
  for (const CleanFailure& f : result.failures)
    std::fprintf(stderr, "druvo_bench: %s: %s\n", f.path.c_str(), f.message.c_str());
  if (list) {
    for (const TargetDir& t : targets) std::printf("%s\n", t.path.c_str());
  }
  return {result.failures.empty() ? 0 : 1, "removed " + std::to_string(result.removed) + " of " +
                                                std::to_string(targets.size()) + " folders"};
}

bool remove_available() {
  std::error_code ec;
  std::string templ = (std::filesystem::temp_directory_path(ec) / "druvo-bench-probe-XXXXXX").string();
  char* dir = ::mkdtemp(templ.data());
  if (ec || dir == nullptr) return false;
  std::string inner = std::string(dir) + "/inner";
  ::mkdir(inner.c_str(), 0755);
  Removal r = remove_target(TargetDir{dir, Timestamp::epoch(), 0, TargetKind::Build});
  struct stat st {};
  bool gone = ::lstat(dir, &st) != 0;
  // Whatever the stand-in left behind is ours to clear.
  ::rmdir(inner.c_str());
  ::rmdir(dir);
  return std::holds_alternative<Removed>(r) && gone;
}

}  // namespace druvo::bench
