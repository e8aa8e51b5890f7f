#include "cli/removal.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <sstream>

#include "cli/clean_options.h"
#include "cli/print.h"
#include "cli/signal_watch.h"
#include "cli/scan_roots.h"
#include "core/saturating.h"
#include "core/text.h"

namespace druvo::cli {

namespace {

void print_dry_run(std::ostream& out, std::uint64_t total, std::size_t n) {
  out << "\n[dry-run] Would clean " << human_size(total) << " from " << n << " dirs\n";
}

void print_cleaning(std::ostream& out, std::uint64_t total, std::size_t n) {
  out << "\nCleaning " << human_size(total) << " from " << n << " dirs...\n" << std::flush;
}

// What removing `targets` together frees: each one's size less its files that keep a name
// elsewhere, plus the files whose every name is among them.
std::uint64_t frees(const std::vector<const TargetDir*>& targets, const LinkCensus& census) {
  std::uint64_t total = 0;
  std::vector<std::filesystem::path> paths;
  for (const TargetDir* t : targets) {
    total = sat_add(total, t->size - std::min(t->shared, t->size));
    paths.push_back(t->path);
  }
  return sat_add(total, census.freed_together(paths));
}

// Said only when hard links make the space freed smaller than the size listed.
void print_frees(std::ostream& out, std::uint64_t total, std::uint64_t freed) {
  if (freed >= total) return;
  out << "Frees " << human_size(freed) << ": " << human_size(total - freed)
      << " of the sizes are hard links counted twice or kept by a name elsewhere\n";
}

// The removal lock of `pipeline`, or nothing when it has none. A lock that is not ours is said on
// standard error; the caller then removes nothing.
std::optional<CleanLockOutcome> lock_removal(const Pipeline& pipeline, std::ostream& err) {
  if (!pipeline.lock_removal) return std::nullopt;
  CleanLockOutcome outcome = pipeline.lock_removal();
  std::string refusal = clean_lock_refusal(outcome);
  if (!refusal.empty()) err << "druvo: " << refusal << "\n" << std::flush;
  return outcome;
}

// Whether `lock` leaves the removal free to go: held, or no lock at all.
bool may_remove(const std::optional<CleanLockOutcome>& lock) {
  return !lock || std::holds_alternative<CleanLock>(*lock);
}

// Another clean running is no failure of this one: it is said, and a later run does the work.
// A lock that could not be taken at all is.
int refused_status(const std::optional<CleanLockOutcome>& lock) {
  return std::holds_alternative<CleanBusy>(*lock) ? EXIT_ANOTHER_CLEAN : 1;
}

// A script must be able to tell a clean that left something behind.
}  // namespace

LinkCensus census_of(const Pipeline& pipeline, const std::vector<TargetDir>& targets) {
  return pipeline.census ? pipeline.census(targets) : LinkCensus{};
}

// The result with the files freed only because all their names went in this batch.
CleanResult with_shared_files(CleanResult result, const LinkCensus& census) {
  result.freed = sat_add(result.freed, census.freed_together(result.gone));
  return result;
}

// Whether everything printed so far reached its place. A clean whose plan could not be shown
// (a full disk, a closed pipe) never starts: nobody saw what it would remove.
bool printed(std::ostream& out, std::ostream& err) {
  out.flush();
  err.flush();
  return !out.fail() && !err.fail();
}

// The configuration a removing command may act on: a file that is there but does not load would
// leave the defaults in charge, which scan every group under every default root.
// A key no setting reads is most likely a setting misspelt, whose default then applies.
std::optional<LoadedConfig> config_for_removal(const Pipeline& pipeline, bool ignore_unknown_keys, std::ostream& err) {
  LoadedConfig loaded = pipeline.load_config();
  err << config_problems(loaded);
  if (loaded.source != ConfigSource::Missing && loaded.source != ConfigSource::File) {
    err << "Not cleaning with a broken configuration: fix or remove " << printable(loaded.path) << "\n" << std::flush;
    return std::nullopt;
  }
  if (!loaded.unknown_keys.empty() && !ignore_unknown_keys) {
    err << "Not cleaning with unknown keys in " << printable(loaded.path) << ": correct them, or give "
        << IGNORE_UNKNOWN_KEYS << " to clean anyway\n"
        << std::flush;
    return std::nullopt;
  }
  return loaded;
}

// A reader that goes away (`druvo clean | head -1`) must not end the process between a removal
// and its report: a write to it then fails like any other, the error lines still reach standard
// error and the exit status tells the rest.
void survive_closed_pipes() { std::signal(SIGPIPE, SIG_IGN); }

// The guards' look right before the removal, with the configuration read again: an exclusion saved
// or a scan root changed while the targets were measured counts. A file that no longer loads
// says nothing reliable about what the user wants now; the configuration the scan ran with
// (`at_start`) stands in for it then. The places are the scan's: the pipeline's home folder and
// this process's user.
SecondLook look_before_removal(const Pipeline& pipeline, const Config& at_start) {
  LoadedConfig now = pipeline.load_config();
  bool loads = now.source == ConfigSource::Missing || now.source == ConfigSource::File;
  const Config& config = loads ? now.config : at_start;
  std::optional<std::filesystem::path> home = pipeline.home();
  // The roots left out were named when the scan started.
  std::ostringstream skipped;
  std::vector<std::filesystem::path> roots =
      distinct_roots(usable_scan_roots(config.scan_dirs, home, skipped));
  return SecondLook(GuardPlaces{std::move(roots), std::move(home), config.exclude_dirs, ::geteuid()});
}

namespace {

int exit_status(const CleanResult& result) { return result.failures.empty() ? 0 : 1; }

}  // namespace

std::optional<int> announce_removal(const std::vector<const TargetDir*>& chosen, const LinkCensus& census,
                                    bool dry_run, const Pipeline& pipeline, std::optional<CleanLockOutcome>& lock,
                                    std::ostream& out, std::ostream& err) {
  std::uint64_t total = 0;
  for (const TargetDir* t : chosen) total = sat_add(total, t->size);
  if (dry_run) {
    print_dry_run(out, total, chosen.size());
    print_frees(out, total, frees(chosen, census));
    return 0;
  }
  if (!printed(out, err)) return 1;
  lock = lock_removal(pipeline, err);
  if (!may_remove(lock)) return refused_status(lock);
  print_cleaning(out, total, chosen.size());
  print_frees(out, total, frees(chosen, census));
  if (!printed(out, err)) return 1;
  return std::nullopt;
}

int report_removal(const CleanResult& result, std::size_t chosen, int signal, std::ostream& out, std::ostream& err) {
  if (signal != 0) {
    std::size_t finished = std::size_t(result.removed) + result.failures.size();
    err << "Stopped: " << (chosen > finished ? chosen - finished : 0) << " of " << chosen
        << " folders were left as they were\n";
  }
  print_result(out, err, result);
  if (signal == 0) return exit_status(result);
  out.flush();
  err.flush();
  return stopped_by(signal);
}

}  // namespace druvo::cli
