#include "cli/commands.h"

#include "cli/help.h"
#include "cli/load_targets.h"
#include "cli/options.h"
#include "cli/print.h"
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

int cmd_scan(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out, std::ostream& err) {
  auto [targets, verified] = load_targets(pipeline, options, err);
  print_table(out, targets, pipeline.now());
  return 0;
}

int cmd_clean(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out,
              std::ostream& err) {
  bool dry = dry_run(options);
  auto [targets, verified] = load_targets(pipeline, options, err);
  if (targets.empty()) {
    out << "Nothing to clean.\n";
    return 0;
  }
  print_table(out, targets, pipeline.now());
  std::uint64_t total = total_size(targets);
  if (dry) {
    print_dry_run(out, total, targets.size());
    return 0;
  }
  print_cleaning(out, total, targets.size());
  if (!printed(out, err)) return 1;
  print_result(out, err, pipeline.clean_all(targets));
  return 0;
}

int cmd_clean_old(const std::vector<std::string>& options, const Pipeline& pipeline, std::ostream& out,
                  std::ostream& err) {
  Config config = pipeline.load_config();
  bool dry = dry_run(options);
  std::uint64_t days = config.max_age_days;
  if (auto value = option_value(options, {"-d", "--days"})) {
    if (auto parsed = parse_days(*value)) {
      if (*parsed == 0) {
        err << "Error: --days must be >= 1\n";
        return 1;
      }
      days = *parsed;
    }
  }
  Duration max_age = Duration::days(days);

  auto [targets, verified] = load_targets(pipeline, options, err);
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
  if (dry) {
    print_dry_run(out, total, old.size());
    return 0;
  }
  print_cleaning(out, total, old.size());
  if (!printed(out, err)) return 1;
  // The whole list goes in: the removal re-derives every age against its own clock.
  print_result(out, err, pipeline.clean_old(targets, verified, max_age));
  return 0;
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
