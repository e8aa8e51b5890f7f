#include "cli/pick.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iomanip>
#include <mutex>
#include <thread>

#include "cli/load_targets.h"
#include "cli/picker_input.h"
#include "cli/picker_lines.h"
#include "cli/picker_list.h"
#include "cli/picker_screen.h"
#include "cli/print.h"
#include "cli/removal.h"
#include "cli/signal_watch.h"
#include "core/disk.h"
#include "core/saturating.h"
#include "core/text.h"

namespace druvo::cli {

namespace {

using Clock = std::chrono::steady_clock;

// A list re-sorts once the user has held still this long, so that no row moves under a key.
constexpr auto STILL_BEFORE_SORTING = std::chrono::seconds(1);

// The measurement of the discovered targets on its own thread while the user picks: each target
// is handed over as it settles, and the picker's loop takes what arrived between two frames.
class Measurement {
 public:
  struct Sized {
    std::size_t index = 0;
    std::uint64_t size = 0;
    std::optional<Timestamp> time;
    std::uint64_t shared = 0;
    std::optional<std::filesystem::path> repository;
  };

  Measurement(const Pipeline& pipeline, std::vector<TargetDir> targets) : targets_(std::move(targets)) {
    auto work = [this, &pipeline] {
      pipeline.size_each(
          targets_,
          [this](std::size_t i, std::uint64_t size, std::optional<Timestamp> time, std::optional<std::uint64_t> shared,
                 const std::optional<std::filesystem::path>& repository) {
            std::lock_guard lock(mutex_);
            arrived_.push_back(Sized{i, size, time, shared.value_or(0), repository});
          },
          stop_);
      std::lock_guard lock(mutex_);
      done_ = true;
      settled_.notify_all();
    };
    try {
      thread_ = std::thread(work);
    } catch (const std::system_error&) {
      work();  // without a thread of its own, the list shows once every size is in
    }
  }

  // Stops measuring (the workers finish the folders in hand) and waits for that.
  ~Measurement() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  Measurement(const Measurement&) = delete;
  Measurement& operator=(const Measurement&) = delete;

  // What arrived since the last call, and whether every target has.
  std::vector<Sized> take(bool& done) {
    std::lock_guard lock(mutex_);
    done = done_;
    return std::exchange(arrived_, {});
  }

  // Waits until every target has arrived, or `give_up` says so (asked every 100 ms); whether all did.
  bool wait(const std::function<bool()>& give_up) {
    std::unique_lock lock(mutex_);
    while (!done_) {
      if (give_up()) return false;
      settled_.wait_for(lock, std::chrono::milliseconds(100));
    }
    return true;
  }

 private:
  std::vector<TargetDir> targets_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable settled_;
  std::vector<Sized> arrived_;
  bool done_ = false;
  std::thread thread_;
};

// Moves what the measurement handed over into the list; a target found to hold a repository
// leaves it and joins `kept`. Returns whether every target has arrived.
bool take_arrivals(Measurement& measurement, PickerList& list, std::vector<KeptDir>& kept) {
  bool done = false;
  for (Measurement::Sized& s : measurement.take(done)) {
    if (s.repository) {
      const TargetDir& t = list.entry(s.index).target;
      kept.push_back(KeptDir{t.path, t.kind, KeepReason::HoldsRepository, s.repository->string()});
      list.drop(s.index);
      continue;
    }
    list.measured(s.index, s.size, s.time, s.shared);
  }
  return done;
}

struct Picked {
  PickerEnd end = PickerEnd::Quit;
  bool measured = false;  // every target arrived before the picker closed
};

// The picker's loop: draws, waits for a key (briefly while sizes still arrive), hands the key to
// the input, until the user leaves, confirms, or a signal asks the program to end.
Picked run_loop(PickerTerminal& terminal, PickerList& list, PickerInput& input, Measurement& measurement,
                std::vector<KeptDir>& kept, const SignalWatch& watch, const ScreenFacts& base, const Pipeline& pipeline) {
  PickerScreen screen;
  Clock::time_point still_since = Clock::now();
  bool pressed = false;
  for (;;) {
    bool done = take_arrivals(measurement, list, kept);
    if (list.unsorted() && Clock::now() - still_since >= STILL_BEFORE_SORTING) {
      list.sort();
      // Until the user moves, the cursor stays at the top, on the largest target.
      if (!pressed) list.first_target();
    }
    ScreenFacts facts = base;
    facts.measuring = !done;
    auto [width, height] = terminal.size();
    terminal.paint(screen.draw(list, input, facts, width, height));
    if (watch.caught()) return {PickerEnd::Quit, done};
    std::optional<PickerKey> key = terminal.key(done && !list.unsorted() ? 1000 : 100);
    if (watch.caught()) return {PickerEnd::Quit, done};
    if (!key) continue;
    pressed = true;
    still_since = Clock::now();
    PickerEnd end = input.press(*key, screen.page(), pipeline.now());
    if (end != PickerEnd::Open) return {end, take_arrivals(measurement, list, kept) || done};
  }
}

// One line per target as its removal ends, so a long clean shows where it is.
void print_progress(std::ostream& out, const TargetDir& target, const Removal& outcome) {
  if (std::holds_alternative<Removed>(outcome))
    out << "  removed  " << std::setw(8) << human_size(target.size) << "  " << printable(target.path) << "\n";
  else if (std::holds_alternative<Partial>(outcome))
    out << "  partly removed  " << printable(target.path) << "\n";
  else
    out << "  not removed  " << printable(target.path) << "\n";
  out.flush();
}

// Ends the program as the caught signal asks, once what was said has gone out.
int stopped_by(int sig, std::ostream& out, std::ostream& err) {
  out.flush();
  err.flush();
  return druvo::cli::stopped_by(sig);
}

// What is common to both ways of picking once the folders are chosen: the table, the dry run or
// the lock, the look before each removal, one line per folder, the result. Ctrl+C stops after the
// folders in hand.
int remove_chosen(const std::vector<TargetDir>& chosen, const CleanOptions& read, const Config& at_start,
                  const Pipeline& pipeline, const SignalWatch& watch, std::ostream& out, std::ostream& err) {
  if (chosen.empty()) {
    out << "Nothing to clean.\n";
    return 0;
  }
  print_table(out, chosen, pipeline.now());
  LinkCensus census = census_of(pipeline, chosen);
  std::vector<const TargetDir*> all;
  for (const TargetDir& t : chosen) all.push_back(&t);
  std::optional<CleanLockOutcome> lock;
  if (auto end = announce_removal(all, census, read.dry_run, pipeline, lock, out, err)) return *end;

  CleanResult result;
  std::mutex result_mutex;
  pipeline.remove_each(
      chosen, look_before_removal(pipeline, at_start), [](std::size_t) {},
      [&](std::size_t i, Removal outcome) {
        std::lock_guard guard(result_mutex);
        result.add(chosen[i], outcome);
        print_progress(out, chosen[i], outcome);
      },
      [&] { return watch.caught() != 0; });
  return report_removal(with_shared_files(std::move(result), census), chosen.size(), watch.caught(), out, err);
}

// The folders picked by number on a terminal that cannot move its cursor, once every size is in;
// nothing when the user picked none or left.
std::optional<std::vector<TargetDir>> pick_by_lines(PickerList& list, bool old, std::optional<Duration> max_age,
                                                    const CleanOptions& read, const Pipeline& pipeline,
                                                    const SignalWatch& watch, std::ostream& out) {
  list.sort();
  std::vector<bool> marked(list.size());
  std::size_t old_count = 0;
  for (std::size_t i : list.ticked()) {
    marked[i] = old;
    old_count += old ? 1 : 0;
  }
  std::vector<std::size_t> numbered = print_numbered(out, list, marked);
  out << "\n";
  std::string prompt = "Folders to remove (such as 1 3-5, or a for all";
  if (old_count > 0)
    prompt += "; empty: the " + std::to_string(old_count) + " marked *, at least " +
              std::to_string(whole_days(*max_age)) + " days old): ";
  else
    prompt += "; empty: none): ";
  auto give_up = [&] { return watch.caught() != 0; };
  for (;;) {
    std::optional<std::string> answer = pipeline.ask(prompt, give_up);
    if (!answer || *answer == "q") return std::nullopt;
    std::vector<std::size_t> entries;
    if (answer->find_first_not_of(" \t") == std::string::npos) {
      for (std::size_t i = 0; i < marked.size(); ++i)
        if (marked[i]) entries.push_back(i);
    } else {
      auto parsed = parse_numbers(*answer, numbered.size());
      if (auto* why = std::get_if<std::string>(&parsed)) {
        out << *why << "\n";
        continue;
      }
      for (std::size_t n : std::get<std::vector<std::size_t>>(parsed)) entries.push_back(numbered[n]);
    }
    if (entries.empty()) return std::nullopt;
    std::vector<TargetDir> chosen;
    std::uint64_t bytes = 0;
    for (std::size_t i : entries) {
      chosen.push_back(list.entry(i).target);
      bytes = sat_add(bytes, list.entry(i).target.size);
    }
    if (read.dry_run) return chosen;
    std::optional<std::string> sure = pipeline.ask(removal_question(bytes, chosen.size()) + " ", give_up);
    if (sure && (*sure == "y" || *sure == "Y" || *sure == "yes")) return chosen;
    return std::nullopt;
  }
}

}  // namespace

int cmd_pick(const CleanOptions& read, bool old, const Pipeline& pipeline, std::ostream& out, std::ostream& err) {
  if (!pipeline.on_terminal()) {
    err << "druvo: -i needs a terminal on standard input and output to pick folders in; nothing was removed\n"
        << std::flush;
    return EXIT_NO_TERMINAL;
  }
  auto loaded = config_for_removal(pipeline, read.ignore_unknown_keys, err);
  if (!loaded) return 1;
  std::uint64_t days = read.days.value_or(loaded->config.max_age_days);
  if (old && days == 0) {
    err << "Error: max_age_days = 0 in " << printable(loaded->path)
        << " would tick every target; set it to 1 or more, or give --days\n";
    return 1;
  }

  Discovery found = discover_targets(pipeline, loaded->config, read.group, err);
  if (found.targets.empty()) {
    out << "Nothing to clean.\n";
    return 0;
  }
  // Caught from here on: a signal while the terminal is taken must give it back first, and one
  // during the removal ends it after the target in hand. (During discovery nothing is taken yet,
  // so Ctrl+C ends the program at once.)
  SignalWatch watch(STOPPING_SIGNALS);
  std::vector<KeptDir> kept;
  PickerList list(found.targets, pipeline.now());
  Measurement measurement(pipeline, std::move(found.targets));
  std::optional<Duration> max_age;
  if (days > 0) max_age = Duration::days(days);
  if (old && max_age) list.tick_old(*max_age, pipeline.now());
  PickerInput input(list, max_age, read.dry_run);

  ScreenFacts facts;
  facts.dry_run = read.dry_run;
  if (std::optional<std::filesystem::path> home = pipeline.home())
    if (std::optional<DiskSpace> space = disk_space(*home)) facts.free_bytes = space->available;

  Picked picked;
  bool by_lines = false;
  {
    auto opened = pipeline.open_terminal();
    if (auto* no = std::get_if<NoScreen>(&opened)) {
      if (!no->by_lines) {
        err << "druvo: cannot show the picker: " << no->why << "; nothing was removed\n" << std::flush;
        return EXIT_NO_TERMINAL;
      }
      err << "druvo: " << no->why << ", so the folders are picked by number\n" << std::flush;
      by_lines = true;
    } else {
      std::unique_ptr<PickerTerminal> terminal = std::move(std::get<std::unique_ptr<PickerTerminal>>(opened));
      facts.unicode = terminal->unicode();
      picked = run_loop(*terminal, list, input, measurement, kept, watch, facts, pipeline);
    }
  }  // the terminal is given back here, before anything is printed

  if (watch.caught()) {
    err << "Nothing was removed.\n";
    return stopped_by(watch.caught(), out, err);
  }
  if (!by_lines && picked.end == PickerEnd::Quit) {
    out << "Nothing was removed.\n";
    return 0;
  }
  // A target may hold a repository that only its measurement finds: nothing is removed, nor
  // offered by number, before every target has been looked into.
  if (by_lines || !picked.measured) {
    err << (by_lines ? "Measuring..." : "Measuring the rest before removing...") << std::flush;
    if (!measurement.wait([&] { return watch.caught() != 0; })) {
      err << "\nNothing was removed.\n";
      return stopped_by(watch.caught(), out, err);
    }
    err << " done\n";
  }
  take_arrivals(measurement, list, kept);
  print_kept(err, kept);

  std::vector<TargetDir> chosen;
  if (by_lines) {
    std::optional<std::vector<TargetDir>> picked_by_number = pick_by_lines(list, old, max_age, read, pipeline, watch, out);
    if (watch.caught()) {
      err << "\nNothing was removed.\n";
      return stopped_by(watch.caught(), out, err);
    }
    if (!picked_by_number) {
      out << "Nothing was removed.\n";
      return 0;
    }
    chosen = std::move(*picked_by_number);
  } else {
    for (std::size_t i : list.ticked()) chosen.push_back(list.entry(i).target);
  }
  return remove_chosen(chosen, read, loaded->config, pipeline, watch, out, err);
}

}  // namespace druvo::cli
