/*
 * Measures each folder as one target through scan_sizes(), and offers a probe that tells whether
 * the measuring walk in this build yields real figures.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/stages.h"
#include "core/saturating.h"
#include "core/sizes.h"

namespace druvo::bench {

StageOutcome measure_stage(const Paths& dirs, bool) {
  std::vector<TargetDir> targets;
  for (const auto& d : dirs) targets.push_back(TargetDir{d, Timestamp::epoch(), 0, TargetKind::Build});
  // The sizes are written into the targets themselves; the times returned, keyed by path, tell
  // which folders were measured.
  VerifiedTimes times = scan_sizes(targets, Priority::Utility);

  std::uint64_t total = 0;
  std::size_t unmeasured = 0;
  for (const TargetDir& t : targets) {
    total = sat_add(total, t.size);
    // A folder without a time turns the status to 1, though its line is still printed and its size
    // still added.
    if (times.count(t.path) == 0) ++unmeasured;
    // Always printed: the comparison script checks these totals against du's.
    std::printf("%llu\t%s\n", static_cast<unsigned long long>(t.size), t.path.c_str());
  }
  std::string summary = std::to_string(targets.size()) + " folders, " + std::to_string(total) + " bytes";
  if (unmeasured > 0) summary += ", " + std::to_string(unmeasured) + " unmeasured";
  return {unmeasured > 0 ? 1 : 0, summary};
}

bool measure_available() {
  std::error_code ec;
  std::string templ = (std::filesystem::temp_directory_path(ec) / "druvo-bench-probe-XXXXXX").string();
  char* dir = ::mkdtemp(templ.data());
  if (ec || dir == nullptr) return false;
  std::string file = std::string(dir) + "/data";
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool wrote = false;
  if (fd >= 0) {
    // Real bytes, so that a working walk has more than 0 to report.
    std::string block(4096, 'x');
    wrote = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    ::close(fd);
  }
  // The stand-in answers 0 bytes and no time for every folder.
  auto [bytes, time] = measure_dir_with_modified(dir);
  ::unlink(file.c_str());
  ::rmdir(dir);
  // A failed write also answers false, since an empty file would prove nothing about the walk.
  return wrote && bytes > 0 && time.has_value();
}

}  // namespace druvo::bench
