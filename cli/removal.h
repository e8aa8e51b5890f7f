// The steps every removing command shares, whether it removes all it lists (`clean`), the old
// ones (`clean-old`) or what the user picked (`-i`): the configuration it may act on, the lock,
// the guards' look right before removing, the hard-link census and the lines it prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "cli/pipeline.h"

namespace druvo::cli {

// The exit status of a removing command that found another clean running and removed nothing
// (EX_TEMPFAIL of sysexits.h): "try again later", which the timer's service counts as success.
inline constexpr int EXIT_ANOTHER_CLEAN = 75;

std::uint64_t total_size(const std::vector<TargetDir>& targets);

// "[dry-run] Would clean {size} from {n} dirs", after an empty line.
void print_dry_run(std::ostream& out, std::uint64_t total, std::size_t n);
// "Cleaning {size} from {n} dirs...", after an empty line.
void print_cleaning(std::ostream& out, std::uint64_t total, std::size_t n);

// What removing `targets` together frees: each one's size less its files that keep a name
// elsewhere, plus the files whose every name is among them.
std::uint64_t frees(const std::vector<const TargetDir*>& targets, const LinkCensus& census);
// Said only when hard links make the space freed smaller than the size listed.
void print_frees(std::ostream& out, std::uint64_t total, std::uint64_t freed);

LinkCensus census_of(const Pipeline& pipeline, const std::vector<TargetDir>& targets);
// The result with the files freed only because all their names went in this batch.
CleanResult with_shared_files(CleanResult result, const LinkCensus& census);

// Whether everything printed so far reached its place. A clean whose plan could not be shown
// (a full disk, a closed pipe) never starts: nobody saw what it would remove.
bool printed(std::ostream& out, std::ostream& err);

// The configuration a removing command may act on, or nothing (said on `err`) when the file is
// there but does not load, or holds keys no setting reads and `ignore_unknown_keys` is off.
std::optional<LoadedConfig> config_for_removal(const Pipeline& pipeline, bool ignore_unknown_keys, std::ostream& err);

// A reader that goes away (`druvo clean | head -1`) must not end the process between a removal
// and its report.
void survive_closed_pipes();

// The guards' look right before the removal, with the configuration read again (`at_start`
// stands in when the file no longer loads).
SecondLook look_before_removal(const Pipeline& pipeline, const Config& at_start);

// The removal lock of `pipeline`, or nothing when it has none. A lock that is not ours is said
// on `err`; the caller then removes nothing.
std::optional<CleanLockOutcome> lock_removal(const Pipeline& pipeline, std::ostream& err);
// Whether `lock` leaves the removal free to go: held, or no lock at all.
bool may_remove(const std::optional<CleanLockOutcome>& lock);
// The exit status of a removal the lock refused: another clean running is no failure of this one.
int refused_status(const std::optional<CleanLockOutcome>& lock);
// 0 when everything was removed, 1 when something was left behind.
int exit_status(const CleanResult& result);

}  // namespace druvo::cli
