#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "bench/stages.h"
#include "core/cleaner.h"
#include "core/home.h"

namespace druvo::bench {

namespace {

// The folder all `dirs` lie in, as the scan root they would have been found under: the look
// before each removal then climbs from each one up to it, as it does for a real clean.
std::filesystem::path common_folder(const Paths& dirs) {
  if (dirs.empty()) return {};
  std::filesystem::path common = dirs.front().parent_path();
  for (const auto& d : dirs) {
    while (!common.empty() && common != common.root_path()) {
      auto [end, _] = std::mismatch(common.begin(), common.end(), d.begin(), d.end());
      if (end == common.end()) break;
      common = common.parent_path();
    }
  }
  return common;
}

// The look before each removal as a clean of folders found under `root` has it.
SecondLook look_under(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> roots;
  if (!root.empty()) roots.push_back(root);
  return SecondLook(GuardPlaces{roots, home_dir(), {}, ::geteuid()});
}

}  // namespace

StageOutcome remove_stage(const Paths& dirs, bool list) {
  std::vector<TargetDir> targets;
  for (const auto& d : dirs) {
    // Identified here, as discovery would: removal refuses a folder nobody identified.
    TargetDir t{d, Timestamp::epoch(), 0, TargetKind::Build};
    t.id = dir_id(d);
    targets.push_back(std::move(t));
  }
  CleanResult result = clean_all(targets, look_under(common_folder(dirs)));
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
  TargetDir probe{dir, Timestamp::epoch(), 0, TargetKind::Build};
  // Identified as the stage identifies its folders: an unidentified one is never removed.
  probe.id = dir_id(probe.path);
  Removal r = remove_target(probe, look_under(dir));
  struct stat st {};
  bool gone = ::lstat(dir, &st) != 0;
  // Whatever the stand-in left behind is ours to clear.
  ::rmdir(inner.c_str());
  ::rmdir(dir);
  return std::holds_alternative<Removed>(r) && gone;
}

}  // namespace druvo::bench
