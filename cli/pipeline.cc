/*
 * Fills each slot of a `Pipeline` with a small lambda that forwards to the core library or to the
 * terminal functions of `druvo::cli`. The lambdas capture nothing, so the record keeps no state
 * and every call does its work anew. `look_before_removal` depends on that: its second
 * `load_config` has to see a file saved since the first.
 */
#include "cli/pipeline.h"

#include "core/discover.h"
#include "core/discover_measure.h"
#include "core/home.h"

namespace druvo::cli {

Pipeline Pipeline::real() {
  Pipeline p;
  p.load_config = [] { return load_config_file(); };
  p.home = [] { return home_dir(); };
  p.discover = [](const Config& c) { return discover_guarded(c); };
  // Both vectors change in place: `kept` goes on by address so that a target turned down while
  // measuring can move there.
  p.measure = [](std::vector<TargetDir>& targets, std::vector<KeptDir>& kept) {
    return scan_sizes(targets, Priority::Utility, &kept);
  };
  // The command line never reads or writes the measurement cache.
  p.scan = [](const Config& c) {
    MeasuredScan scanned = discover_and_measure(c, Priority::Utility, CacheUse::Ignore);
    // The scan's result is split in two: four fields make up the `Discovery`, and the verified
    // times travel beside it for `clean_old`.
    Discovery found;
    found.targets = std::move(scanned.targets);
    found.kept = std::move(scanned.kept);
    found.not_searched = std::move(scanned.not_searched);
    found.not_answering = std::move(scanned.not_answering);
    return std::pair{std::move(found), std::move(scanned.verified)};
  };
  p.census = [](const std::vector<TargetDir>& t) { return LinkCensus::of(t); };
  // The namespace is spelt out because plain `clean_all` would find the member of `Pipeline`
  // first; `clean_old` and `open_terminal` need the same.
  p.clean_all = [](const std::vector<TargetDir>& t, const SecondLook& look, const std::function<bool()>& stop) {
    return druvo::clean_all(t, look, stop);
  };
  p.clean_old = [](const std::vector<TargetDir>& t, const VerifiedTimes& v, Duration max_age, const SecondLook& look,
                   const std::function<bool()>& stop) { return druvo::clean_old(t, v, max_age, look, stop); };
  p.size_each = [](const std::vector<TargetDir>& t, const SizeCallback& report, const std::atomic<bool>& stop) {
    size_targets(t, Priority::Utility, report, &stop);
  };
  p.remove_each = [](const std::vector<TargetDir>& t, const SecondLook& look,
                     const std::function<void(std::size_t)>& on_start,
                     const std::function<void(std::size_t, Removal)>& on_done,
                     const std::function<bool()>& should_stop) {
    remove_targets(t, look, on_start, on_done, should_stop);
  };
  p.on_terminal = [] { return on_a_terminal(); };
  p.open_terminal = [] { return druvo::cli::open_terminal(); };
  p.ask = [](const std::string& prompt, const std::function<bool()>& give_up) { return ask_line(prompt, give_up); };
  p.now = [] { return Timestamp::now(); };
  p.lock_removal = [] { return take_clean_lock(); };
  return p;
}

}  // namespace druvo::cli
