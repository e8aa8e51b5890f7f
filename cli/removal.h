// The steps every removing command shares, whether it removes all it lists (`clean`), the old
// ones (`clean-old`) or what the user picked (`-i`): the configuration it may act on, the lock,
// the guards' look right before removing, the hard-link census and the lines it prints.
#pragma once

#include <csignal>
#include <cstddef>
#include <initializer_list>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "cli/pipeline.h"

namespace druvo::cli {

// The exit status of a removing command that found another clean running and removed nothing
// (EX_TEMPFAIL of sysexits.h): "try again later", which the timer's service counts as success.
inline constexpr int EXIT_ANOTHER_CLEAN = 75;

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

// What a removal of `chosen` (listed already) will do, said before it starts: a dry run's line,
// and its end; otherwise the lock taken and "Cleaning …". Both with the "Frees …" line where hard
// links make the space freed smaller than the sizes. Returns the exit status when the command
// ends here; otherwise the removal goes ahead while `lock` is held.
std::optional<int> announce_removal(const std::vector<const TargetDir*>& chosen, const LinkCensus& census,
                                    bool dry_run, const Pipeline& pipeline, std::optional<CleanLockOutcome>& lock,
                                    std::ostream& out, std::ostream& err);

// The signals that stop a removal after the targets in hand instead of ending the program at once.
inline constexpr std::initializer_list<int> STOPPING_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Prints the result of a removal of `chosen` targets, after a "Stopped: …" line when `signal` (a
// caught signal, or 0) stopped it, and returns the exit status: 130 after Ctrl+C, the end by that
// signal for any other, else 0 when everything was removed and 1 when something was left behind.
int report_removal(const CleanResult& result, std::size_t chosen, int signal, std::ostream& out, std::ostream& err);

}  // namespace druvo::cli
