#include "core/discover_measure.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/block_list.h"
#include "core/cache.h"
#include "core/dir_id.h"
#include "core/dir_reader.h"
#include "core/disk.h"
#include "core/discover_walk.h"
#include "core/guards.h"
#include "core/mounts.h"
#include "core/nesting.h"
#include "core/text_arena.h"
#include "core/walk.h"

namespace druvo {

namespace fs = std::filesystem;

namespace {

// A found folder on its way into the list.
struct Candidate {
  TargetDir target;
  std::optional<Vetted> vetted;  // nothing: left out of the list, never measured
  GuardVerdict verdict;           // of the guards but git's, once vetted
  std::optional<std::pair<std::uint64_t, Timestamp>> cached;
  std::uint64_t bytes = 0;  // the full size, once walked
  std::optional<Timestamp> time;
  std::uint64_t shared = 0;  // the full walk's bytes shared with outside
  // Whether `target.id` was read: as the walk read the root, else by the worker that finished it.
  bool id_read = false;
  std::optional<fs::path> repository;  // a folder in it holding a `.git` entry, once walked
  // The texts of `target.path` and of the vetted canonical path, in the pool's arena, once the
  // pool let the candidate in; those two are then left empty. A scan holds tens of thousands of
  // candidates, and a path keeps a parsed list of its components besides its text (several
  // hundred bytes). Both are whole again when the list is published.
  std::string_view path;
  std::string_view canonical;

  // Whether it is measured: a folder excluded or kept back by now is never offered, so it is
  // not read (one kept for its git-tracked files is, as that is known only at the end).
  bool measured() const { return vetted && !verdict.excluded && !verdict.reason; }
};

// Vetting, the guards but git's, and the cache lookup, done by whoever found the folder, outside
// the pool's lock.
// `status`, when given, is what the walk read of the candidate's own entry a moment ago.
Candidate prepare(TargetDir target, CacheUse cache_use, CandidateGuard& guard, CanonicalPaths& paths,
                  bool parent_listed, const std::optional<discover_walk::EntryStatus>& status = std::nullopt) {
  Candidate c{std::move(target), std::nullopt, {}, std::nullopt, 0, std::nullopt, 0, false, std::nullopt, {}, {}};
  c.vetted = vet(c.target, paths, parent_listed, status ? std::optional<std::uint64_t>(status->device) : std::nullopt);
  if (c.vetted) {
    if (status) guard.note_status(c.target.path, status->mount_root, status->device);
    c.verdict = guard.check(c.target, c.vetted->canonical);
    if (c.measured() && cache_use == CacheUse::Consult) c.cached = cache::measurement_of(c.target.path, c.target.kind);
  }
  return c;
}

// The folders still to list and the targets still to measure, behind one lock, so that a worker
// can always tell whether any work is left or may still come.
class Pool {
 public:
  // The walk starts from `roots` unless `walk` is false; `plan` outlives the pool.
  Pool(const ScanPlan& plan, bool walk, std::vector<std::string> types, std::size_t max_depth, CacheUse cache_use,
       GuardPlaces guard_places)
      : types_(std::move(types)), max_depth_(max_depth), cache_use_(cache_use), guard_places_(std::move(guard_places)),
        bounds_(plan.bounds) {
    if (walk) folders_ = discover_walk::start_items(plan.roots, bounds_);
  }

  // A worker's loop, until nothing is left to list or measure and nothing more can be found.
  void work();

  // Lets in targets found outside the walk; they follow every target of the walk in the list.
  void add_fixed(std::vector<TargetDir> targets);

  // No target comes from outside the walk any more.
  void close();

  // The list after the guard pass, measured and in size order. Only after every worker has
  // ended.
  MeasuredScan finish();

 private:
  // Lets prepared candidates in (under the lock), found under root `root` or, without one, at
  // fixed places; answers how many of them wait to be walked.
  std::size_t admit(std::vector<Candidate> fresh, std::optional<std::size_t> root);
  // Every worker's wait is over: nothing waits, nothing is being listed or read, nothing more comes.
  bool over() const { return folders_.empty() && listing_ == 0 && !open_ && walk_.idle() && !walk_.has_work(); }
  // Wakes a waiting worker per unit of new work, or all of them at the end.
  void wake(std::size_t fresh);
  // The size of the volume holding a finished target, asked once per device (with the lock held
  // only to look it up and to remember it).
  std::optional<DiskSpace> space_of(const Candidate& c, std::unique_lock<std::mutex>& lock);

  const std::vector<std::string> types_;
  const std::size_t max_depth_;
  const CacheUse cache_use_;
  const GuardPlaces guard_places_;
  const discover_walk::Bounds& bounds_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t waiting_ = 0;
  std::vector<discover_walk::WorkItem> folders_;  // a stack, as the walk of the scan roots keeps it
  std::size_t listing_ = 0;                        // folders being listed
  bool open_ = true;                               // targets may still come from outside the walk
  WalkQueue walk_;
  std::vector<std::size_t> walked_;                // walk target → candidate
  // References stay valid as it grows. In blocks, with the paths in an arena: dropped at the end,
  // they leave the allocator whole pages to give back, not holes between the walk's allocations.
  BlockList<Candidate, 512> candidates_;
  TextArena texts_;
  std::vector<std::pair<std::size_t, std::size_t>> found_;  // (root, candidate), as the walk found them
  std::vector<std::size_t> fixed_;                 // candidates from fixed places, in order
  std::unordered_map<std::uint64_t, std::optional<DiskSpace>> spaces_;  // by device
  std::vector<discover_walk::NotSearched> not_searched_;
  // The system's mount table as the scan began, asked about every folder a target holds.
  const std::shared_ptr<const mounts::MountTable> mount_table_ = mounts::system_table();
};

std::optional<DiskSpace> Pool::space_of(const Candidate& c, std::unique_lock<std::mutex>& lock) {
  // A target reached through a link has no device of its own: its volume is asked directly.
  if (!c.vetted || !c.vetted->device) {
    lock.unlock();
    std::optional<DiskSpace> space = disk_space(fs::path(c.path));
    lock.lock();
    return space;
  }
  std::uint64_t dev = *c.vetted->device;
  if (auto it = spaces_.find(dev); it != spaces_.end()) return it->second;
  lock.unlock();
  std::optional<DiskSpace> space = disk_space(fs::path(c.path));
  lock.lock();
  spaces_.emplace(dev, space);
  return space;
}

void Pool::wake(std::size_t fresh) {
  if (waiting_ == 0) return;
  if (over()) {
    wake_.notify_all();
    return;
  }
  for (std::uint64_t k = std::min<std::uint64_t>(waiting_, fresh); k > 0; --k) wake_.notify_one();
}

std::size_t Pool::admit(std::vector<Candidate> fresh, std::optional<std::size_t> root) {
  std::size_t to_walk = 0;
  for (Candidate& c : fresh) {
    std::size_t index = candidates_.size();
    bool walk = c.measured() && !c.cached;
    bool content = c.target.kind == TargetKind::Simulator;
    Candidate& kept = candidates_.push_back(std::move(c));
    // Swapped out rather than assigned: an assigned string or path keeps its buffer.
    kept.path = texts_.add(kept.target.path.native());
    fs::path().swap(kept.target.path);
    if (kept.vetted) {
      kept.canonical = texts_.add(kept.vetted->canonical);
      std::string().swap(kept.vetted->canonical);
    }
    if (root) {
      found_.emplace_back(*root, index);
    } else {
      fixed_.push_back(index);
    }
    if (walk) {
      walk_.add(content);
      walked_.push_back(index);
      ++to_walk;
    }
  }
  return to_walk;
}

void Pool::work() {
  CanonicalPaths paths;  // this worker's own
  CandidateGuard guard(guard_places_);
  std::unique_lock lock(mutex_);
  WalkQueue::RootOf root_of = [this](std::size_t t) { return fs::path(candidates_[walked_[t]].path); };
  for (;;) {
    // Measuring first: a found target is finished soon after it was found, so few are ever half
    // measured and the walk's queue stays short.
    if (std::optional<WalkQueue::Next> next = walk_.next(root_of)) {
      Candidate& c = candidates_[walked_[next->target]];
      lock.unlock();
      // The root's identity comes with its status, which the reader asks for anyway; the folders
      // below it are read without a status query of their own.
      Found found = sizes::read_dir(next->dir, next->is_root, *mount_table_,
                                    bulk::Known{next->device, next->is_root, next->parent ? next->parent->get() : -1});
      std::optional<DirId> root_id = std::move(found.id);
      lock.lock();
      if (root_id) {
        c.target.id = *root_id;
        c.id_read = true;
      }
      WalkQueue::Committed done = walk_.commit(next->target, std::move(found));
      wake(done.fresh);
      if (done.finished) {
        WalkTally tally = walk_.release(next->target);
        std::optional<DiskSpace> space = space_of(c, lock);
        std::optional<DirId> read_id = c.id_read ? std::optional<DirId>(c.target.id) : std::nullopt;
        fs::path root(c.path);
        lock.unlock();
        auto [bytes, time] = settle_figures(root, tally, space);
        // The identity `dir_id` gives, read on the pool rather than by one thread at the end: as
        // the root was read, else (the portable reader read it) now.
        DirId id = read_id ? *read_id : dir_id(root);
        lock.lock();
        c.bytes = bytes;
        c.time = time;
        c.shared = tally.shared;
        c.target.id = id;
        c.id_read = true;
        c.repository = std::move(tally.repository);
      }
      continue;
    }
    if (!folders_.empty()) {
      discover_walk::WorkItem item = std::move(folders_.back());
      folders_.pop_back();
      ++listing_;
      lock.unlock();
      discover_walk::Listing listing;
      std::vector<discover_walk::WorkItem> children = discover_walk::read(item, types_, max_depth_, bounds_, listing);
      std::vector<Candidate> fresh;
      fresh.reserve(listing.found.size());
      if (listing.listed && !listing.found.empty())
        guard.note_listed(item.dir, listing.listed->keep_marker, listing.listed->git_entry);
      // Below a root a folder is opened without following a link: a target's parent is a real
      // folder when the walk opened it so. A build folder is reported as the listed folder itself.
      for (std::size_t k = 0; k < listing.found.size(); ++k) {
        TargetDir& t = listing.found[k];
        bool parent_listed = t.path.native() == item.dir.native() ? item.depth > 1 : item.depth > 0;
        fresh.push_back(prepare(std::move(t), cache_use_, guard, paths, parent_listed, listing.status[k]));
      }
      lock.lock();
      for (discover_walk::NotSearched& n : listing.not_searched) not_searched_.push_back(std::move(n));
      std::size_t to_walk = admit(std::move(fresh), item.root);
      for (discover_walk::WorkItem& child : children) folders_.push_back(std::move(child));
      --listing_;
      wake(to_walk + children.size());
      continue;
    }
    if (over()) {
      wake_.notify_all();
      return;
    }
    ++waiting_;
    wake_.wait(lock);
    --waiting_;
  }
}

void Pool::add_fixed(std::vector<TargetDir> targets) {
  std::vector<Candidate> fresh;
  fresh.reserve(targets.size());
  CanonicalPaths paths;
  CandidateGuard guard(guard_places_);
  for (TargetDir& t : targets) fresh.push_back(prepare(std::move(t), cache_use_, guard, paths, false));
  std::lock_guard lock(mutex_);
  wake(admit(std::move(fresh), std::nullopt));
}

void Pool::close() {
  std::lock_guard lock(mutex_);
  open_ = false;
  if (over()) wake_.notify_all();
}

MeasuredScan Pool::finish() {
  // The order discovery gives: the walk's targets by root (in the order found within one root),
  // then the fixed places.
  std::stable_sort(found_.begin(), found_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::size_t> order;
  order.reserve(found_.size() + fixed_.size());
  for (const auto& [root, index] : found_) order.push_back(index);
  order.insert(order.end(), fixed_.begin(), fixed_.end());

  // Everything the rest needs of each candidate is taken out of the pool in one pass, in that
  // order, and a block of candidates goes as soon as all of its own are taken: the pool's
  // bookkeeping and the lists made of it are never in memory in full side by side.
  struct Measured {
    std::uint64_t full;
    std::optional<Timestamp> time;
    std::uint64_t shared;
    bool cached;
    bool id_read;
    std::optional<fs::path> repository;
  };
  std::vector<TargetDir> candidates;
  std::vector<std::optional<Vetted>> vetted;
  std::vector<Measured> measured;
  std::vector<GuardVerdict> verdicts;
  std::vector<std::string> texts;
  candidates.reserve(order.size());
  vetted.reserve(order.size());
  measured.reserve(order.size());
  verdicts.reserve(order.size());
  texts.reserve(order.size());
  std::vector<std::size_t> untaken(candidates_.blocks(), decltype(candidates_)::BLOCK);
  if (!untaken.empty() && candidates_.size() % decltype(candidates_)::BLOCK != 0)
    untaken.back() = candidates_.size() % decltype(candidates_)::BLOCK;
  for (std::size_t index : order) {
    Candidate& c = candidates_[index];
    candidates.push_back(std::move(c.target));
    vetted.push_back(std::move(c.vetted));
    if (vetted.back()) vetted.back()->canonical = c.canonical;
    measured.push_back(c.cached ? Measured{c.cached->first, c.cached->second, 0, true, c.id_read, std::nullopt}
                                : Measured{c.bytes, c.time, c.shared, false, c.id_read, std::move(c.repository)});
    verdicts.push_back(std::move(c.verdict));
    texts.emplace_back(c.path);
    std::size_t block = index / decltype(candidates_)::BLOCK;
    if (--untaken[block] == 0) candidates_.release_block(block);
  }
  candidates_.release();
  texts_.release();
  walk_ = WalkQueue();
  std::vector<std::size_t>().swap(walked_);

  // The distinct candidates, in order; the lists taken alongside keep the same ones.
  std::vector<std::size_t> distinct = keep_distinct(candidates, vetted);
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    if (distinct[k] == k) continue;
    measured[k] = std::move(measured[distinct[k]]);
    verdicts[k] = std::move(verdicts[distinct[k]]);
    texts[k] = std::move(texts[distinct[k]]);
  }
  measured.resize(distinct.size());
  verdicts.resize(distinct.size());
  texts.resize(distinct.size());
  std::vector<std::string> canonical = canonical_paths(vetted, distinct);
  std::vector<std::optional<Vetted>>().swap(vetted);
  // The paths are whole again from here on, once the pool's bookkeeping is gone.
  for (std::size_t i = 0; i < candidates.size(); ++i) candidates[i].path = fs::path(std::move(texts[i]));
  std::vector<std::string>().swap(texts);

  // The end of the guard pass, git's check. A size is 0 until measured, so the field carries each
  // candidate's place in `measured` through it, which keeps the order of those it offers.
  for (std::size_t i = 0; i < candidates.size(); ++i) candidates[i].size = i;
  Guarded guarded = finish_guards(std::move(candidates), std::move(canonical), verdicts, guard_places_.git);
  MeasuredScan out;
  out.kept = std::move(guarded.kept);
  // A target whose walk met a repository inside is kept after the guards' own, in its order, as
  // `scan_sizes` keeps it after discovery. The rest stay where they are in the guards' list, which
  // becomes the published one: no second list of targets is made.
  std::vector<TargetDir>& targets = guarded.offered;
  std::vector<std::size_t> place;  // each offered target's place in `measured`
  place.reserve(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    TargetDir& t = targets[i];
    if (const std::optional<fs::path>& held = measured[t.size].repository) {
      out.kept.push_back(KeptDir{std::move(t.path), t.kind, KeepReason::HoldsRepository, held->string()});
      continue;
    }
    place.push_back(t.size);
    if (place.size() - 1 != i) targets[place.size() - 1] = std::move(t);
  }
  targets.resize(place.size());
  std::sort(not_searched_.begin(), not_searched_.end(),
            [](const discover_walk::NotSearched& a, const discover_walk::NotSearched& b) { return a.path < b.path; });
  out.not_searched = std::move(not_searched_);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    TargetDir& t = targets[i];
    t.size = 0;
    // A target answered from the cache was never walked: its identity is read now.
    if (!measured[place[i]].id_read) t.id = dir_id(t.path);
  }

  // Nested targets were each measured in full; an enclosing one is published without them, and
  // its shared part capped at what is left. The paths are lent to the publisher and taken back,
  // never copied.
  {
    std::vector<fs::path> paths;
    paths.reserve(targets.size());
    for (TargetDir& t : targets) paths.push_back(std::move(t.path));
    Publisher publisher(paths);
    for (std::size_t i = 0; i < targets.size(); ++i) publisher.record(i, measured[place[i]].full);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      targets[i].size = publisher.exclusive(i);
      targets[i].shared = std::min(measured[place[i]].shared, targets[i].size);
      targets[i].path = std::move(paths[i]);
    }
  }
  Timestamp now = Timestamp::now();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    TargetDir& t = targets[i];
    const Measured& m = measured[place[i]];
    std::optional<Timestamp> time = m.time;
    // A cached time is taken as it was stored: not clamped, not stored again.
    if (time && !m.cached) {
      time = std::min(*time, now);
      if (cache_use_ == CacheUse::Consult) cache::put_measurement(t.path, t.kind, t.size, *time);
    }
    if (time) {
      t.modified = *time;
      out.verified.insert_or_assign(t.path.native(), *time);
    }
  }
  std::vector<Measured>().swap(measured);
  std::vector<std::size_t>().swap(place);
  sort_by_size(targets);
  out.targets = std::move(targets);
  return out;
}

}  // namespace

MeasuredScan discover_and_measure(const Config& config, const DiscoverPlaces& places, Priority priority,
                                  CacheUse cache_use) {
  std::vector<std::string> types = walk_types(config);
  // The guards know the roots whether or not anything walks them.
  ScanPlan plan = plan_scan(config, places);
  bool walk = !types.empty();
  Pool pool(plan, walk, std::move(types), config.max_depth, cache_use, guard_places(plan, config, places));

  auto work = [&] {
    apply_priority(priority);
    pool.work();
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < workers(); ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the system refused another thread: the ones running share the work
    }
  }
  // The fixed places are looked at meanwhile, on this thread.
  std::vector<TargetDir> fixed;
  add_fixed_places(fixed, config, places, plan);
  pool.add_fixed(std::move(fixed));
  pool.close();
  if (threads.empty()) work();
  for (std::thread& t : threads) t.join();
  MeasuredScan out = pool.finish();
  out.not_answering = std::move(plan.not_answering);
  return out;
}

MeasuredScan discover_and_measure(const Config& config, Priority priority, CacheUse cache_use) {
  return discover_and_measure(config, DiscoverPlaces::standard(), priority, cache_use);
}

}  // namespace druvo
