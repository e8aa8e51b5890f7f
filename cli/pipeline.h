// The shared pipeline the command line runs once: configuration, discovery, measurement and
// removal. Gathered behind one record so the command flows can be tested on constructed targets.
#pragma once

#include <filesystem>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <optional>
#include <utility>
#include <vector>

#include "cli/picker_terminal.h"
#include "core/clean_lock.h"
#include "core/cleaner.h"
#include "core/config.h"
#include "core/discover.h"
#include "core/link_census.h"
#include "core/scanner.h"
#include "core/second_look.h"
#include "core/sizes.h"
#include "core/timestamp.h"

namespace druvo::cli {

struct Pipeline {
  std::function<LoadedConfig()> load_config;
  // The home folder "~" in a scan root stands for.
  std::function<std::optional<std::filesystem::path>()> home;
  // The targets to offer and the candidates the guards kept back.
  std::function<Discovery(const Config&)> discover;
  // Measures at utility priority, sorts by size and returns the verified times; a target found to
  // hold a git repository moves from the targets to the kept folders.
  std::function<VerifiedTimes(std::vector<TargetDir>&, std::vector<KeptDir>&)> measure;
  // Discovery and measurement at once, with the outcome of `discover` followed by `measure`
  // (the same targets offered and kept, figures and order); when unset, those two run one after
  // the other. The scan, clean and clean-old take their list from it.
  std::function<std::pair<Discovery, VerifiedTimes>(const Config&)> scan;
  // Which hard-linked files the targets share among themselves, read before they are removed;
  // absent means none.
  std::function<LinkCensus(const std::vector<TargetDir>&)> census;
  // Removal, each target looked at again by the guards right before it goes; the last argument
  // is asked before each target is started (a stop leaves the rest as they are).
  std::function<CleanResult(const std::vector<TargetDir>&, const SecondLook&, const std::function<bool()>&)> clean_all;
  std::function<CleanResult(const std::vector<TargetDir>&, const VerifiedTimes&, Duration, const SecondLook&,
                            const std::function<bool()>&)>
      clean_old;
  // Measures each target at utility priority and reports it as soon as it settles (see
  // `size_targets`), from other threads; stops early once the flag is set.
  std::function<void(const std::vector<TargetDir>&, const SizeCallback&, const std::atomic<bool>&)> size_each;
  // Removal one target at a time with a report for each, asking `should_stop` before each
  // (see `remove_targets`).
  std::function<void(const std::vector<TargetDir>&, const SecondLook&, const std::function<void(std::size_t)>&,
                     const std::function<void(std::size_t, Removal)>&, const std::function<bool()>&)>
      remove_each;
  // Whether standard input and output are a terminal, and the full-screen terminal on them.
  std::function<bool()> on_terminal;
  std::function<std::variant<std::unique_ptr<PickerTerminal>, NoScreen>()> open_terminal;
  // A question on a terminal that only goes line by line, and its answer (see `ask_line`).
  std::function<std::optional<std::string>(const std::string&, const std::function<bool()>&)> ask;
  std::function<Timestamp()> now;
  // The lock that keeps two removals of this user from running at once, taken right before
  // removing and held until the removal ends; absent means none is taken.
  std::function<CleanLockOutcome()> lock_removal;

  // The real pipeline of the core library.
  static Pipeline real();
};

}  // namespace druvo::cli
