#include "app/logic/tasks_clean.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/logic/flags.h"
#include "app/logic/mainthread.h"
#include "app/logic/names.h"
#include "app/logic/say.h"
#include "app/logic/services.h"
#include "app/logic/slot.h"
#include "app/logic/tasks.h"
#include "core/clean_lock.h"
#include "core/discover.h"
#include "core/saturating.h"
#include "core/second_look.h"
#include "core/sizes.h"

namespace druvo::app {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

Slot<CleanProgress>& PROGRESS() {
  static auto* slot = new Slot<CleanProgress>();
  return *slot;
}
Slot<DoneSummary>& CLEAN_RESULT() {
  static auto* slot = new Slot<DoneSummary>();
  return *slot;
}
Slot<DoneSummary>& PENDING_DONE() {
  static auto* slot = new Slot<DoneSummary>();
  return *slot;
}
Slot<SteadyTime>& CLEAN_STARTED() {
  static auto* slot = new Slot<SteadyTime>();
  return *slot;
}

// Shortest hold worth a timer; below it the result shows at once.
constexpr double MIN_HOLD = 0.05;
// The result shows no sooner than this after the clean started...
constexpr double HOLD_FROM_START = 2.0;
// ...and no sooner than this after the last removal animation ends.
constexpr double HOLD_AFTER_LIFTS = 0.3;

// Why a target that was never walked must not be removed: walked now, it holds a git repository.
std::optional<std::string> holds_repository_refusal(const TargetDir& target) {
  std::vector<TargetDir> one{target};
  std::vector<KeptDir> kept;
  scan_sizes(one, Priority::Utility, &kept);
  for (const KeptDir& k : kept)
    if (k.reason == KeepReason::HoldsRepository) return kept_why(k) + std::string(NOTHING_WAS_REMOVED);
  return std::nullopt;
}

Duration to_duration(std::chrono::steady_clock::duration d) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  if (ns < 0) ns = 0;
  return {static_cast<std::uint64_t>(ns / 1'000'000'000), static_cast<std::uint32_t>(ns % 1'000'000'000)};
}

}  // namespace

namespace tasks_clean {

std::string reason_within(const std::string& message, const std::filesystem::path& target) {
  std::string prefix = target.native();
  if (prefix.empty()) return message;
  if (prefix.back() != '/') prefix += '/';
  std::string out = message;
  // The core writes where it stopped as an absolute path; inside the target, the part below it is
  // what the user needs next to the target's name.
  for (std::size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at))
    out.erase(at, prefix.size());
  return out;
}

CleanJob gather_job(const AppState& state) {
  CleanJob job;
  std::vector<std::string> names = names::display_names(state.targets);
  for (std::size_t i : state.selected)
    if (i < state.targets.size() && !state.held.contains(i))
      job.jobs.push_back({i, state.targets[i], names[i], state.settled.contains(i)});
  for (std::size_t i = 0; i < state.targets.size(); ++i)
    if (!state.selected.contains(i)) job.left_bytes = sat_add(job.left_bytes, state.targets[i].size);
  job.left_count = state.targets.size() - job.jobs.size();
  job.config = state.config;
  job.reference_path = state.reference_path();
  return job;
}

SecondLook second_look_for(const Config& config) {
  return SecondLook(guard_places(config, DiscoverPlaces::standard()));
}

CleanProgress initial_progress(const std::vector<Job>& jobs) {
  CleanProgress p;
  for (const Job& j : jobs) p.items.push_back({j.name, j.index, j.target.size, 0, ItemState::Waiting});
  p.total = jobs.size();
  return p;
}

Run::Run(CleanProgress initial) : progress(std::move(initial)), started(progress.items.size(), false) {}

void Run::begin(std::size_t i, const std::string& name) {
  if (i >= progress.items.size()) return;
  started[i] = true;
  progress.items[i].state = ItemState::Removing;
  progress.current = name;
}

void Run::settle(std::size_t i, const TargetDir& target, const std::string& name, const Removal& removal) {
  if (i >= progress.items.size()) return;
  ItemState state;
  std::uint64_t bytes;
  std::string line;
  if (std::holds_alternative<Removed>(removal)) {
    state = ItemState::Removed;
    bytes = target.size;
    line = "Cleaned " + name + " (" + human_size(target.size) + ")";
  } else if (const auto* partial = std::get_if<Partial>(&removal)) {
    state = ItemState::Partial;
    bytes = partial->freed;
    progress.items[i].reason = reason_within(partial->message, target.path);
    line = "Partly cleaned " + name + " (" + human_size(partial->freed) + " freed, the rest is still there)";
  } else {
    state = ItemState::Failed;
    bytes = 0;
    progress.items[i].reason = reason_within(std::get<Failed>(removal).message, target.path);
    line = "Could not clean " + name;
  }
  // The line says why, as the done page does: a refusal is the user's to act on.
  if (state != ItemState::Removed && !progress.items[i].reason.empty())
    line += ": " + progress.items[i].reason;
  progress.items[i].state = state;
  progress.items[i].freed = bytes;
  // A target counts once: as removed only when it is gone whole; one left in part is still there.
  if (state == ItemState::Removed && bytes > 0) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const GroupSummary& g) { return g.group == target.group(); });
    if (it != groups.end()) {
      it->count += 1;
      it->bytes = sat_add(it->bytes, bytes);
    } else {
      groups.push_back({1, bytes, target.group()});
    }
  }
  progress.freed = sat_add(progress.freed, bytes);
  progress.removed = static_cast<std::uint64_t>(std::count_if(
      progress.items.begin(), progress.items.end(), [](const CleanItem& c) { return c.state == ItemState::Removed; }));
  say(line);
}

void Run::leave_unstarted() {
  for (std::size_t i = 0; i < progress.items.size(); ++i)
    if (!started[i]) progress.items[i].state = ItemState::LeftInPlace;
}

std::uint64_t Run::failed() const {
  return static_cast<std::uint64_t>(std::count_if(progress.items.begin(), progress.items.end(), [](const CleanItem& c) {
    return c.state == ItemState::Partial || c.state == ItemState::Failed;
  }));
}

void publish_progress(CleanProgress progress) {
  PROGRESS().put(std::move(progress));
  if (claim(PROGRESS_HOP)) mainthread::hand_back(Command::CleanProgress);
}

std::optional<CleanProgress> progress_copy() { return PROGRESS().copy(); }

DoneSummary run_clean(const std::vector<Job>& jobs,
                      const std::optional<std::filesystem::path>& reference_path, VolumeReading before,
                      CleanProgress initial, std::uint64_t left_count, std::uint64_t left_bytes,
                      const SecondLook& look, const Remover& remover) {
  auto start = std::chrono::steady_clock::now();
  std::vector<TargetDir> targets;
  std::vector<std::string> names;
  for (const Job& j : jobs) {
    targets.push_back(j.target);
    names.push_back(j.name);
  }

  std::mutex mu;
  Run run(std::move(initial));
  // The jobs handed to the remover (by their place in `jobs`); one found holding a repository is
  // settled as refused instead, before anything is removed.
  std::vector<std::size_t> handed;
  std::vector<TargetDir> to_remove;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].measured) {
      if (std::optional<std::string> refusal = holds_repository_refusal(targets[i])) {
        run.begin(i, names[i]);
        run.settle(i, targets[i], names[i], Failed{std::move(*refusal)});
        publish_progress(run.progress);
        continue;
      }
    }
    handed.push_back(i);
    to_remove.push_back(targets[i]);
  }
  remover(
      to_remove, look,
      [&](std::size_t k) {
        std::size_t i = handed[k];
        CleanProgress copy;
        {
          std::lock_guard lock(mu);
          run.begin(i, names[i]);
          copy = run.progress;
        }
        publish_progress(std::move(copy));
      },
      [&](std::size_t k, Removal removal) {
        std::size_t i = handed[k];
        CleanProgress copy;
        {
          std::lock_guard lock(mu);
          run.settle(i, targets[i], names[i], removal);
          copy = run.progress;
        }
        publish_progress(std::move(copy));
      },
      [] { return STOP_AFTER.load(std::memory_order_relaxed); });

  // Every worker has ended: no lock needed any more.
  run.leave_unstarted();
  publish_progress(run.progress);

  DoneSummary summary;
  summary.groups = run.groups;
  summary.elapsed = to_duration(std::chrono::steady_clock::now() - start);
  VolumeReading after = reference_path ? volume_of(*reference_path) : std::nullopt;
  summary.free_before = before ? before->first : 0;
  summary.free_after = after ? after->first : summary.free_before;
  // A rise can only be told from two readings: with one missing, the other one's figure is no
  // gain (an unread "before" of 0 would pass off the whole free space as freed).
  summary.gained = before && after ? sat_sub(after->first, before->first) : 0;
  summary.capacity = before ? before->second : after ? after->second : 0;
  summary.left_count = left_count;
  summary.left_bytes = left_bytes;
  summary.failed = run.failed();
  return summary;
}

}  // namespace tasks_clean

namespace tasks {

void spawn_clean_selected() {
  auto job = with_state_ret<std::optional<tasks_clean::CleanJob>>(
      std::nullopt, [](AppState& s) { return tasks_clean::gather_job(s); });
  if (!job || job->jobs.empty()) return;
  if (!claim(CLEANING)) return;
  STOP_AFTER.store(false);

  tasks_clean::VolumeReading before =
      job->reference_path ? volume_of(*job->reference_path) : std::nullopt;
  CleanProgress initial = tasks_clean::initial_progress(job->jobs);
  PROGRESS().put(initial);
  with_state([&](AppState& s) {
    s.page = Page::Clean;
    s.clean = initial;
    s.done.reset();
  });
  stop_timer(TimerSlot::Hold);
  PENDING_DONE().clear();
  CLEAN_STARTED().put(std::chrono::steady_clock::now());
  view().refresh();

  std::thread([job = std::move(*job), before, initial = std::move(initial)]() mutable {
    SecondLook look = tasks_clean::second_look_for(job.config);
    // The same lock as `druvo clean` and the timer's `druvo clean-old`: while another clean holds
    // it, every target is settled with the reason on its line and the done page, and nothing goes.
    CleanLockOutcome lock = take_clean_lock();
    std::string refusal = clean_lock_refusal(lock);
    tasks_clean::Remover remover = remove_targets;
    if (!refusal.empty())
      remover = [refusal](const std::vector<TargetDir>& targets, const SecondLook&,
                          const std::function<void(std::size_t)>& begin,
                          const std::function<void(std::size_t, Removal)>& settle,
                          const std::function<bool()>&) {
        for (std::size_t k = 0; k < targets.size(); ++k) {
          begin(k);
          settle(k, Failed{refusal});
        }
      };
    DoneSummary summary = tasks_clean::run_clean(job.jobs, job.reference_path, before, std::move(initial),
                                                 job.left_count, job.left_bytes, look, remover);
    CLEAN_RESULT().put(std::move(summary));
    mainthread::hand_back(Command::CleanDone);
  }).detach();
}

void on_progress() {
  PROGRESS_HOP.store(false);
  auto progress = PROGRESS().copy();
  with_state([&](AppState& s) { s.clean = std::move(progress); });
  view().changed(Change::Progress);
}

void on_clean_done() {
  CLEANING.store(false);
  if (auto result = CLEAN_RESULT().take())
    PENDING_DONE().put(std::move(*result));
  else
    PENDING_DONE().clear();
  auto progress = PROGRESS().copy();
  with_state([&](AppState& s) { s.clean = std::move(progress); });
  view().changed(Change::Progress);
  // The tray's total drops now, not when the result is acknowledged.
  view().status_refresh();

  if (desktop().reduce_motion()) {
    show_result();
    return;
  }
  if (auto started = CLEAN_STARTED().copy()) {
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - *started).count();
    double hold = std::max(HOLD_FROM_START - t, view().lifts_left() + HOLD_AFTER_LIFTS);
    if (hold > MIN_HOLD) {
      schedule(TimerSlot::Hold, hold, Command::CleanHoldTick, false);
      return;
    }
  }
  show_result();
}

void show_result() {
  stop_timer(TimerSlot::Hold);
  if (CLEANING.load()) return;  // a new clean has started meanwhile
  auto summary = PENDING_DONE().take();
  PROGRESS().clear();
  CLEAN_STARTED().clear();
  with_state([&](AppState& s) {
    s.finished = std::exchange(s.clean, std::nullopt);
    s.done = std::move(summary);
    s.page = Page::Done;
  });
  view().refresh();
}

void show_result_now() {
  if (PENDING_DONE().copy()) show_result();
}

}  // namespace tasks

}  // namespace druvo::app
