/*
 * Picks a command from the arguments, runs it against the pipeline and gives back the exit status.
 * `run` wraps `run_command` so that a failed write can override the status of finished work. Both
 * removing commands follow one order: options, configuration, targets, printed plan,
 * `announce_removal`, removal, report. A stop before the removal call leaves every target in
 * place, so a new check belongs ahead of it. The configuration the targets were found with is
 * handed on to the look before removal.
 */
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
#include "cli/pick.h"
#include "cli/print.h"
#include "cli/removal.h"
#include "cli/scan_roots.h"
#include "cli/signal_watch.h"
#include "cli/version.h"
#include "core/saturating.h"
#include "core/text.h"

namespace druvo::cli {

int run_command(const std::vector<std::string>& args, const Pipeline& pipeline, std::ostream& out,
                std::ostream& err);

namespace {

// Reads the options of a removing command. Returns the exit status when the command must end
// here: after the help text, or after a slip that could otherwise widen the removal.
std::optional<int> read_or_stop(const std::vector<std::string>& options, bool takes_days, CleanOptions& read,
                                std::ostream& out, std::ostream& err) {
  // `read` is assigned only when parsing succeeds, so after a slip the caller's defaults stand and
  // must not be acted on.
  auto parsed = read_clean_options(options, takes_days);
  if (auto* slip = std::get_if<OptionSlip>(&parsed)) {
    err << slip->message << std::flush;
    // A mistyped option brings the help text, while a bad group or day count gets its message
    // alone.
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


}  // namespace

int cmd_scan(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out, std::ostream& err) {
  LoadedConfig loaded = pipeline.load_config();
  // An unreadable file stays silent for a scan, as it always was.
  if (loaded.source != ConfigSource::Unreadable) err << config_problems(loaded);
  std::optional<ArtifactGroup> group;
  // A missing or unknown word leaves `group` empty, so `scan -g bogus` lists every enabled group
  // where `clean -g bogus` is refused.
  if (auto word = option_value(options, {"-g", "--group"})) group = group_word(*word);
  std::vector<KeptDir> kept;
  auto [targets, verified] = load_targets(pipeline, std::move(loaded.config), group, err, &kept);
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
  // Comes before anything is printed: with `druvo clean | head -1` the lost reader must show up as
  // a failed write, not as a signal that ends the process mid-removal.
  survive_closed_pipes();
  if (auto stop = read_or_stop(options, false, read, out, err)) return *stop;
  if (read.interactive) return cmd_pick(read, false, pipeline, out, err);
  auto loaded = config_for_removal(pipeline, read.ignore_unknown_keys, err);
  if (!loaded) return 1;
  // The configuration is not moved from, unlike in `cmd_scan`, because `look_before_removal` needs
  // it again below.
  auto [targets, verified] = load_targets(pipeline, loaded->config, read.group, err);
  if (targets.empty()) {
    out << "Nothing to clean.\n";
    return 0;
  }
  print_table(out, targets, pipeline.now());
  // Hard-linked bytes are freed only with their last name. If sizes less shared bytes come to 5.5K
  // and two removed folders share 1.5K, `with_shared_files` adds that once, giving 7.0K.
  LinkCensus census = census_of(pipeline, targets);
  std::vector<const TargetDir*> all;
  for (const TargetDir& t : targets) all.push_back(&t);
  // Declared out here so that a lock taken by `announce_removal` stays held until this function
  // returns, past the removal itself.
  std::optional<CleanLockOutcome> lock;
  // A dry run ends here with 0 without asking for the lock; a clean already running gives 75, and
  // a lock that cannot be taken gives 1.
  if (auto end = announce_removal(all, census, read.dry_run, pipeline, lock, out, err)) return *end;
  // Ctrl+C from here on stops after the targets in hand: a target is never left half removed.
  SignalWatch watch(STOPPING_SIGNALS);
  CleanResult result = with_shared_files(
      pipeline.clean_all(targets, look_before_removal(pipeline, loaded->config), [&] { return watch.caught() != 0; }),
      census);
  return report_removal(result, targets.size(), watch.caught(), out, err);
}

int cmd_clean_old(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out,
                  std::ostream& err) {
  CleanOptions read;
  survive_closed_pipes();
  if (auto stop = read_or_stop(options, true, read, out, err)) return *stop;
  if (read.interactive) return cmd_pick(read, true, pipeline, out, err);
  auto loaded = config_for_removal(pipeline, read.ignore_unknown_keys, err);
  if (!loaded) return 1;
  // The option wins over the configuration. `read_clean_options` refuses `-d 0`, so a zero below
  // can only come from the configuration.
  std::uint64_t days = read.days.value_or(loaded->config.max_age_days);
  if (days == 0) {
    // Zero days makes every target old: a clean of everything under another name.
    err << "Error: max_age_days = 0 in " << printable(loaded->path)
        << " would remove every target; set it to 1 or more, or give --days\n";
    return 1;
  }
  // A huge count saturates instead of wrapping round to a small age, so 40000000000000000 days
  // makes nothing old.
  Duration max_age = Duration::days(days);

  auto [targets, verified] = load_targets(pipeline, loaded->config, read.group, err);
  // One clock reading serves the whole list, so two targets are never judged against different
  // moments.
  Timestamp now = pipeline.now();
  std::uint64_t unmeasured = 0;
  std::vector<std::pair<const TargetDir*, Duration>> old;
  for (const TargetDir& t : targets) {
    auto age = verified_age(t, verified, now);
    if (!age) {
      // Without a verified time the age is unknown, and the target is counted and left out of the
      // plan, not guessed to be old.
      ++unmeasured;
      continue;
    }
    // The limit itself counts as old: with `--days 14`, exactly 14 days qualifies and one second
    // less does not.
    if (*age >= max_age) old.emplace_back(&t, *age);
  }

  if (old.empty()) {
    out << "No targets older than " << days << " days.\n";
    print_unmeasured(out, unmeasured);
    return 0;
  }
  out << "Targets older than " << days << " days:\n";
  for (const auto& [t, age] : old) print_row(out, *t, whole_days(age), printable(t->path));
  print_unmeasured(out, unmeasured);
  // The census takes targets by value, so the old ones are copied; `chosen` still points into
  // `targets`, which must stay unchanged while it is in use.
  std::vector<TargetDir> old_targets;
  std::vector<const TargetDir*> chosen;
  for (const auto& [t, age] : old) {
    old_targets.push_back(*t);
    chosen.push_back(t);
  }
  LinkCensus census = census_of(pipeline, old_targets);
  std::optional<CleanLockOutcome> lock;
  if (auto end = announce_removal(chosen, census, read.dry_run, pipeline, lock, out, err)) return *end;
  // The whole list goes in: the removal re-derives every age against its own clock. Ctrl+C from
  // here on stops after the targets in hand.
  SignalWatch watch(STOPPING_SIGNALS);
  CleanResult result = with_shared_files(pipeline.clean_old(targets, verified, max_age,
                                                            look_before_removal(pipeline, loaded->config),
                                                            [&] { return watch.caught() != 0; }),
                                         census);
  // The total is the number of targets in the plan, not of all those handed to the removal.
  return report_removal(result, old.size(), watch.caught(), out, err);
}

int run(const std::vector<std::string>& args, const Pipeline& pipeline, std::ostream& out, std::ostream& err) {
  int status = run_command(args, pipeline, out, err);
  // A write that failed anywhere fails the run, after the work it had started, as coreutils do.
  if (!printed(out, err)) {
    // Skipped when standard error itself has failed; the status of 1 then tells on its own,
    // replacing even the 130 of an interrupted clean.
    if (!err.fail()) err << "druvo: could not write the output\n" << std::flush;
    return 1;
  }
  return status;
}

int run_command(const std::vector<std::string>& args, const Pipeline& pipeline, std::ostream& out,
                std::ostream& err) {
  // Only the first argument can ask for the version; a later one is passed on as an option.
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
      // The word is echoed escaped, so control characters in it cannot drive the terminal or fake
      // a further output line.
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
