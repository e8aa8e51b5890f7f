/*
 * Removes build folders that have gone untouched for long enough, working on a background thread
 * and handing the outcome back through two slots. `start` checks that nothing stands in the way,
 * claims CLEANING and launches `guarded_run`, which wraps `run` and releases the flags whatever
 * happens. `run` discovers and measures targets, selects candidates, takes the clean lock and
 * removes them one by one. It leaves a receipt, which `receipt_line` formats, and a target list,
 * which waits in a slot until `apply_pending_snapshot` moves it into the application state.
 */
#include "app/logic/auto_clean.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <thread>

#include "app/logic/flags.h"
#include "app/logic/names.h"
#include "app/logic/path_parts.h"
#include "app/logic/say.h"
#include "app/logic/services.h"
#include "app/logic/slot.h"
#include "app/logic/state.h"
#include "app/logic/tasks_clean.h"
#include "core/cache.h"
#include "core/clean_lock.h"
#include "core/cleaner.h"
#include "core/discover.h"
#include "core/root_probe.h"
#include "core/saturating.h"

namespace druvo::app::auto_clean {

namespace {

// Allocated once and deliberately not deleted: the clean runs on a detached thread, which could
// otherwise reach a destroyed slot while the process exits. `SNAPSHOT` is built the same way.
Slot<Receipt>& RECEIPT() {
  static auto* slot = new Slot<Receipt>();
  return *slot;
}
Slot<std::vector<TargetDir>>& SNAPSHOT() {
  static auto* slot = new Slot<std::vector<TargetDir>>();
  return *slot;
}

std::string_view group_label(ArtifactGroup g) {
  switch (g) {
    case ArtifactGroup::Rust: return "Rust";
    case ArtifactGroup::NodeModules: return "Node";
    case ArtifactGroup::BuildOutput: return "Builds";
    case ArtifactGroup::Caches: return "Caches";
    case ArtifactGroup::Toolchains: return "Toolchains";
    case ArtifactGroup::Simulators: return "Simulators";
  }
  // Reached just for a value outside the enumeration; the switch names each group without a
  // default.
  return "";
}

bool handed_to_a_tool(const TargetDir& t) { return t.kind == TargetKind::Toolchain || t.kind == TargetKind::Simulator; }

// Whether a target dated `time` is at least `days` old at `now` (whole seconds, saturating).
bool old_enough(Timestamp time, Timestamp now, std::uint64_t days) {
  // No age, no removal: when `elapsed` gives nothing, the target counts as not old. With 7 days
  // the threshold is 604800 seconds, and an age of exactly that much qualifies. Saturation keeps a
  // huge day count from wrapping round to a small threshold.
  auto age = elapsed(time, now);
  return age && age->secs >= sat_mul(days, 86400);
}

}  // namespace

std::vector<std::size_t> candidate_indices(const std::vector<TargetDir>& targets, const VerifiedTimes& verified,
                                           const Config& config, Timestamp now) {
  std::vector<std::size_t> out;
  // Zero switches cleaning off. Without this return the threshold would be 0 seconds and any dated
  // target would qualify.
  if (config.max_age_days == 0) return out;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const TargetDir& t = targets[i];
    if (handed_to_a_tool(t) || !config.scans(t.group())) continue;
    // Dates are looked up by path, and a target missing from the map is skipped, not treated as
    // old.
    auto it = verified.find(t.path);
    if (it != verified.end() && old_enough(it->second, now, config.max_age_days)) out.push_back(i);
  }
  return out;
}

void run(const Config& config, const std::atomic<bool>& stop, const Hooks& hooks) {
  DiscoverPlaces places = DiscoverPlaces::standard();
  Discovery found = discover_guarded(config, places);
  for (const std::filesystem::path& root : found.not_answering) complain(root_probe::not_answering_line(root));
  std::vector<TargetDir> targets = std::move(found.targets);
  // A stop before the removals returns without a receipt or a snapshot, so a half-measured list is
  // never published.
  if (stop.load()) return;
  VerifiedTimes verified = scan_sizes(targets, Priority::Background);
  if (stop.load()) return;

  std::vector<std::size_t> candidates = candidate_indices(targets, verified, config, hooks.now());
  // `druvo clean-old` from the systemd timer, or a clean by hand, may be removing right now: the
  // lock decides, and the one that comes second removes nothing and says why. Held to the end of
  // the removals.
  std::optional<CleanLockOutcome> lock;
  // The lock is taken just when there is something to remove. A refusal empties the candidates but
  // does not return, so the freshly measured list still becomes the snapshot.
  if (!candidates.empty()) {
    lock = take_clean_lock();
    std::string refusal = clean_lock_refusal(*lock);
    if (!refusal.empty()) {
      say("Automatic clean: " + refusal);
      candidates.clear();
    }
  }
  if (!candidates.empty()) {
    // Names are computed over the whole list so that they share its indices. The jobs then hold
    // copies, independent of the later edits to `targets`.
    std::vector<std::string> names = names::display_names(targets);
    std::vector<std::pair<TargetDir, std::string>> jobs;
    for (std::size_t i : candidates) jobs.emplace_back(targets[i], names[i]);

    // Each removal is preceded by the guards' look with the configuration this run started with,
    // at the places its scan used: a folder marked, staged in git or mounted while it measured
    // is not removed.
    SecondLook look(guard_places(config, places));
    // Free space is read before the first removal and again after the last; either reading may be
    // absent.
    auto reference = reference_path_for(config.scan_dirs, targets);
    auto before = reference ? volume_of(*reference) : std::nullopt;
    Receipt receipt;
    std::uint64_t sum = 0;
    std::vector<std::pair<std::filesystem::path, std::uint64_t>> leftovers;

    for (const auto& [target, name] : jobs) {
      // Breaks instead of returning, so that what was already removed still gets its receipt and
      // snapshot.
      if (stop.load()) break;
      if (hooks.before_job) hooks.before_job(target);
      // Measured again right before removal: a target touched since the scan is no longer old.
      auto [fresh_size, fresh_time] = measure_dir_with_modified(target.path);
      Timestamp now = hooks.now();
      // The earlier selection is not relied on: the conditions are tested again with the new date.
      // With 7 keep-days, a target modified a minute ago has an age of 60 seconds against 604800
      // and is skipped, as is one that can no longer be dated.
      if (handed_to_a_tool(target) || !config.scans(target.group()) || !fresh_time ||
          !old_enough(*fresh_time, now, config.max_age_days))
        continue;

      TargetDir fresh = target;
      fresh.size = fresh_size;
      Removal removal = remove_target(fresh, look);
      std::uint64_t bytes = 0;
      if (std::holds_alternative<Removed>(removal)) {
        bytes = fresh_size;
      } else if (const auto* partial = std::get_if<Partial>(&removal)) {
        bytes = partial->freed;
        leftovers.emplace_back(target.path, partial->remaining);
        say("Partly cleaned " + name + ": " + tasks_clean::reason_within(partial->message, target.path));
      } else {
        // Nothing counts as freed, and the full fresh size is noted as left over so that the
        // snapshot shows the current figure.
        leftovers.emplace_back(target.path, fresh_size);
        say("Could not clean " + name + ": " +
            tasks_clean::reason_within(std::get<Failed>(removal).message, target.path));
      }
      // Targets that gave back no bytes, whether they failed or were empty, stay out of the
      // receipt. Groups and names are updated together below, so the counts add up to the number
      // of names.
      if (bytes == 0) continue;
      auto entry = std::find_if(receipt.groups.begin(), receipt.groups.end(),
                                [&](const auto& g) { return g.first == target.group(); });
      if (entry != receipt.groups.end())
        entry->second += 1;
      else
        receipt.groups.emplace_back(target.group(), 1);
      receipt.names.push_back(name);
      sum = sat_add(sum, bytes);
    }

    auto after = reference ? volume_of(*reference) : std::nullopt;
    // The measured rise wins over the sum: free space going from 100 to 130 reports 30 even if the
    // targets added up to 45, and a fall to 90 reports 0. The sum is used when either reading is
    // missing.
    receipt.bytes = before && after ? sat_sub(after->first, before->first) : sum;
    for (const auto& [path, left] : leftovers)
      for (TargetDir& t : targets)
        if (same_path(t.path, path)) {
          t.size = left;
          break;
        }
    if (!receipt.groups.empty()) RECEIPT().put(std::move(receipt));
    // Drops entries whose folder is gone, whoever removed it. The error-code overload does not
    // throw; a path that cannot be examined yields false and is dropped too.
    std::erase_if(targets, [](const TargetDir& t) {
      std::error_code ec;
      return !std::filesystem::is_directory(t.path, ec);
    });
    cache::flush();
  }
  // Also reached when there were no candidates or the lock was refused.
  SNAPSHOT().put(std::move(targets));
}

void start() {
  if (CLEANING.load()) return;
  if (view().is_open() || SCANNING.load() ||
      with_state_ret(false, [](AppState& s) { return s.page == Page::Clean; }))
    return;
  auto config = with_state_ret<std::optional<Config>>(std::nullopt, [](AppState& s) { return s.config; });
  if (!config || config->max_age_days == 0) return;  // paused until keep-days is above 0
  // The claim comes after the other checks, so none of the returns above has to give CLEANING
  // back. STOP_AFTER is reset just after it, since resetting it earlier could erase a stop request
  // meant for another clean.
  if (!claim(CLEANING)) return;
  STOP_AFTER.store(false);
  clear_receipt();
  RUNNING.store(true);
  // The thread owns its copy of the configuration, so settings changed during the run do not
  // affect it. STOP_AFTER is passed by reference, which lets a later stop request reach the run.
  std::thread([config = std::move(*config)] { guarded_run(config, STOP_AFTER); }).detach();
}

void guarded_run(const Config& config, const std::atomic<bool>& stop, const Hooks& hooks) {
  try {
    run(config, stop, hooks);
  } catch (...) {
    // An exception leaving a thread's function would terminate the whole process, so it ends here
    // and the flags below are still cleared.
    complain("automatic clean stopped unexpectedly");
  }
  // RUNNING first: once CLEANING is clear the next automatic clean may claim it and set RUNNING,
  // which a late clear of this run must not undo.
  RUNNING.store(false);
  CLEANING.store(false);
  // Threads blocked in `wait` on these atomics need the notification; the stores alone would not
  // wake them.
  RUNNING.notify_all();
  CLEANING.notify_all();
}

std::optional<std::string> receipt_line() {
  auto r = RECEIPT().copy();
  if (!r) return std::nullopt;
  return format_receipt(*r);
}

// Two Rust targets and one Node target give a count of 3 and the labels "Rust/Node", in the order
// in which the groups first gave back bytes.
std::string format_receipt(const Receipt& receipt) {
  const Receipt* r = &receipt;
  std::uint64_t count = 0;
  std::string labels;
  for (const auto& [group, n] : r->groups) {
    count += n;
    if (!labels.empty()) labels += "/";
    labels += group_label(group);
  }
  std::string names;
  for (const auto& n : r->names) {
    if (!names.empty()) names += ", ";
    names += n;
  }
  return "Auto-cleaned " + std::to_string(count) + " targets (" + names + ") \u00b7 " + labels + " \u00b7 " +
         human_size(r->bytes);
}

void clear_receipt() { RECEIPT().clear(); }
std::optional<Receipt> receipt() { return RECEIPT().copy(); }

void apply_pending_snapshot() {
  // Taking empties the slot, so a snapshot is applied at most once.
  auto list = SNAPSHOT().take();
  if (!list) return;
  with_state([&](AppState& s) {
    s.targets = std::move(*list);
    // `settled`, `held` and the selection store indices into `targets`, so they must change
    // together with the list: an old index 3 would now mean another folder. Every new index is
    // marked settled because the run has already measured the list.
    s.settled.clear();
    s.held.clear();
    for (std::size_t i = 0; i < s.targets.size(); ++i) s.settled.insert(s.settled.end(), i);
    s.reclaim.reset();
    s.reset_selection();
  });
}

void discard_pending_snapshot() { SNAPSHOT().clear(); }
// Looks at a copy, so asking does not use up the snapshot.
bool snapshot_pending() { return SNAPSHOT().copy().has_value(); }

}  // namespace druvo::app::auto_clean
