#include "cli/commands.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <sstream>
#include <variant>

#include "cli/clean_options.h"
#include "cli/help.h"
#include "cli/json.h"
#include "cli/load_targets.h"
#include "cli/options.h"
#include "cli/print.h"
#include "cli/scan_roots.h"
#include "cli/version.h"
#include "core/saturating.h"
#include "core/text.h"

namespace druvo::cli {

namespace {

std::uint64_t total_size(const std::vector<TargetDir>& targets) {
  std::uint64_t total = 0;
  for (const TargetDir& t : targets) total = sat_add(total, t.size);
  return total;
}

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

}  // namespace

int run_command(const std::vector<std::string>& args, const Pipeline& pipeline, std::ostream& out,
                std::ostream& err);

namespace {

// Reads the options of a removing command. Returns the exit status when the command must end
// here: after the help text, or after a slip that could otherwise widen the removal.
std::optional<int> read_or_stop(const std::vector<std::string>& options, bool takes_days, CleanOptions& read,
                                std::ostream& out, std::ostream& err) {
  auto parsed = read_clean_options(options, takes_days);
  if (auto* slip = std::get_if<OptionSlip>(&parsed)) {
    err << slip->message << std::flush;
    if (slip->show_help) out << HELP_TEXT;
    return 1;
  }
  read = std::get<CleanOptions>(parsed);
  if (read.help) {
    out << HELP_TEXT;
    return 0;
  }
  return std::nullopt;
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
int exit_status(const CleanResult& result) { return result.failures.empty() ? 0 : 1; }

}  // namespace

int cmd_scan(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out, std::ostream& err) {
  LoadedConfig loaded = pipeline.load_config();
  // An unreadable file stays silent for a scan, as it always was.
  if (loaded.source != ConfigSource::Unreadable) err << config_problems(loaded);
  std::optional<ArtifactGroup> group;
  if (auto word = option_value(options, {"-g", "--group"})) group = group_word(*word);
  std::vector<KeptDir> kept;
  auto [targets, verified] = load_targets(pipeline, std::move(loaded.config), group, err, &kept, true);
  if (json_wanted(options)) {
    print_json(out, targets, verified, kept);
    return 0;
  }
  print_table(out, targets, pipeline.now());
  return 0;
}

int cmd_clean(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out,
              std::ostream& err) {
  CleanOptions read;
  survive_closed_pipes();
  if (auto stop = read_or_stop(options, false, read, out, err)) return *stop;
  auto loaded = config_for_removal(pipeline, read.ignore_unknown_keys, err);
  if (!loaded) return 1;
  auto [targets, verified] = load_targets(pipeline, loaded->config, read.group, err);
  if (targets.empty()) {
    out << "Nothing to clean.\n";
    return 0;
  }
  print_table(out, targets, pipeline.now());
  std::uint64_t total = total_size(targets);
  LinkCensus census = census_of(pipeline, targets);
  std::vector<const TargetDir*> all;
  for (const TargetDir& t : targets) all.push_back(&t);
  if (read.dry_run) {
    print_dry_run(out, total, targets.size());
    print_frees(out, total, frees(all, census));
    return 0;
  }
  if (!printed(out, err)) return 1;
  auto lock = lock_removal(pipeline, err);
  if (!may_remove(lock)) return refused_status(lock);
  print_cleaning(out, total, targets.size());
  print_frees(out, total, frees(all, census));
  if (!printed(out, err)) return 1;
  CleanResult result =
      with_shared_files(pipeline.clean_all(targets, look_before_removal(pipeline, loaded->config)), census);
  print_result(out, err, result);
  return exit_status(result);
}

int cmd_clean_old(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out,
                  std::ostream& err) {
  CleanOptions read;
  survive_closed_pipes();
  if (auto stop = read_or_stop(options, true, read, out, err)) return *stop;
  auto loaded = config_for_removal(pipeline, read.ignore_unknown_keys, err);
  if (!loaded) return 1;
  std::uint64_t days = read.days.value_or(loaded->config.max_age_days);
  if (days == 0) {
    // Zero days makes every target old: a clean of everything under another name.
    err << "Error: max_age_days = 0 in " << printable(loaded->path)
        << " would remove every target; set it to 1 or more, or give --days\n";
    return 1;
  }
  Duration max_age = Duration::days(days);

  auto [targets, verified] = load_targets(pipeline, loaded->config, read.group, err);
  Timestamp now = pipeline.now();
  std::uint64_t unmeasured = 0;
  std::vector<std::pair<const TargetDir*, Duration>> old;
  for (const TargetDir& t : targets) {
    auto age = verified_age(t, verified, now);
    if (!age) {
      ++unmeasured;
      continue;
    }
    if (*age >= max_age) old.emplace_back(&t, *age);
  }

  if (old.empty()) {
    out << "No targets older than " << days << " days.\n";
    print_unmeasured(out, unmeasured);
    return 0;
  }
  out << "Targets older than " << days << " days:\n";
  std::uint64_t total = 0;
  for (const auto& [t, age] : old) {
    print_row(out, *t, whole_days(age), printable(t->path));
    total = sat_add(total, t->size);
  }
  print_unmeasured(out, unmeasured);
  std::vector<TargetDir> old_targets;
  std::vector<const TargetDir*> chosen;
  for (const auto& [t, age] : old) {
    old_targets.push_back(*t);
    chosen.push_back(t);
  }
  LinkCensus census = census_of(pipeline, old_targets);
  if (read.dry_run) {
    print_dry_run(out, total, old.size());
    print_frees(out, total, frees(chosen, census));
    return 0;
  }
  if (!printed(out, err)) return 1;
  auto lock = lock_removal(pipeline, err);
  if (!may_remove(lock)) return refused_status(lock);
  print_cleaning(out, total, old.size());
  print_frees(out, total, frees(chosen, census));
  if (!printed(out, err)) return 1;
  // The whole list goes in: the removal re-derives every age against its own clock.
  CleanResult result = with_shared_files(
      pipeline.clean_old(targets, verified, max_age, look_before_removal(pipeline, loaded->config)), census);
  print_result(out, err, result);
  return exit_status(result);
}

int run(const std::vector<std::string>& args, const Pipeline& pipeline, std::ostream& out, std::ostream& err) {
  int status = run_command(args, pipeline, out, err);
  // A write that failed anywhere fails the run, after the work it had started, as coreutils do.
  if (!printed(out, err)) {
    if (!err.fail()) err << "druvo: could not write the output\n" << std::flush;
    return 1;
  }
  return status;
}

int run_command(const std::vector<std::string>& args, const Pipeline& pipeline, std::ostream& out,
                std::ostream& err) {
  if (!args.empty() && is_version_word(args[0])) {
    out << VERSION_TEXT;
    return 0;
  }
  std::vector<std::string> options;
  if (args.size() > 1) options.assign(args.begin() + 1, args.end());
  switch (parse_command(args)) {
    case Command::Help:
      out << HELP_TEXT;
      return 0;
    case Command::Unknown:
      err << "Unknown command: " << printable(args[0]) << "\n" << std::flush;
      out << HELP_TEXT;
      return 1;
    case Command::Scan: return cmd_scan(options, pipeline, out, err);
    case Command::Clean: return cmd_clean(options, pipeline, out, err);
    case Command::CleanOld: return cmd_clean_old(options, pipeline, out, err);
  }
  return 0;
}

}  // namespace druvo::cli
