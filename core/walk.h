// The engine that measures many directory trees at once: a few workers share one queue of
// directories, read them outside the lock, and hand each target back as soon as its whole tree
// has been read ("settled").
//
// Workers concentrate on the earliest started target that still has directories waiting (reading
// it depth first) and start the next target only when no started target has work, so targets
// finish one after another instead of all at the end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/disk.h"
#include "core/found.h"
#include "core/mounts.h"
#include "core/timestamp.h"

namespace druvo {

// What a walk has gathered of one finished target, before the checks of `settle_figures`.
struct WalkTally {
  std::uint64_t bytes = 0;
  bool failed = false;              // some directory of the target could not be read
  std::optional<Timestamp> time;    // the newest entry's, or the newest regular file's
  // The bytes of its files that have names outside it as well (hard links whose other names the
  // walk did not meet in this target); 0 when part of its tree was unreadable.
  std::uint64_t shared = 0;
  // A folder of the target holding a `.git` entry, when the walk met one (see `Found`).
  std::optional<std::filesystem::path> repository;
};

// The final bytes and time of a finished target from its tally. A target with an unreadable
// directory, or whose bytes exceed its volume, is measured again by the whole-tree fallback,
// capped at the volume's size. Runs without any lock.
std::pair<std::uint64_t, std::optional<Timestamp>> settle_figures(const std::filesystem::path& root,
                                                                  const WalkTally& tally);
// The same with the volume's figures already asked for (`disk_space` of the root).
std::pair<std::uint64_t, std::optional<Timestamp>> settle_figures(const std::filesystem::path& root,
                                                                  const WalkTally& tally,
                                                                  const std::optional<DiskSpace>& space);

// The bookkeeping of a walk without a lock or threads of its own: which directories wait, which
// targets have started, what each has gathered. Its owner guards every call with one lock, so
// that the same queue can serve a pool doing other work as well.
class WalkQueue {
 public:
  // A directory handed out: its target, its path, and whether it is the target's root.
  struct Next {
    std::size_t target = 0;
    std::filesystem::path dir;
    bool is_root = false;
    // Below the root: the target's device, as reading the root told it (see `bulk::Known`).
    std::optional<std::uint64_t> device;
    // Below the root: the parent folder's descriptor, when its reading kept it open.
    std::shared_ptr<const Fd> parent;
  };
  // What a commit did: the directories it added, and whether it finished the target.
  struct Committed {
    std::size_t fresh = 0;
    bool finished = false;
  };
  // A target's root, built when the target starts: its owner may keep roots in a leaner form.
  using RootOf = std::function<std::filesystem::path(std::size_t)>;

  WalkQueue() = default;
  // The roots of `Walk`'s constructor, with the same flags and start order.
  WalkQueue(const std::vector<std::filesystem::path>& roots, const std::vector<bool>& skip,
            const std::vector<bool>& content);

  // Appends a target that starts after every target not yet started; returns its index. Its root
  // is answered by the `root_of` given to `next`.
  std::size_t add(bool content);

  // The next directory to read: the most recently found waiting directory of the earliest started
  // target that has one, else the root of the next target to start. Nothing when no directory is
  // waiting and no target is left to start (directories may still be being read).
  std::optional<Next> next(const RootOf& root_of);

  // Records what reading a directory of `target` found.
  Committed commit(std::size_t target, Found found);

  // No directory handed out and not yet committed.
  bool idle() const { return in_flight_ == 0; }
  // Whether `next` would hand out a directory.
  bool has_work() const;

  WalkTally tally(std::size_t target) const;
  // The tally of a finished target, after which the queue forgets the target (`tally` must not
  // be asked about it again): a scan of tens of thousands of targets keeps only those under way.
  WalkTally release(std::size_t target);

 private:
  // What the walk gathers of one target, held from its start until it is released.
  struct Target {
    struct Pending {
      std::filesystem::path dir;
      std::shared_ptr<const Fd> parent;  // see `Found::held`
    };
    std::vector<Pending> pending;  // a stack
    std::uint64_t outstanding = 0;               // pending or being read
    std::uint64_t bytes = 0;
    SeenLinks links;
    std::optional<Timestamp> modified;
    std::optional<Timestamp> content_modified;
    bool use_content = false;
    bool failed = false;
    std::optional<std::filesystem::path> repository;
    std::optional<std::uint64_t> device;  // from the root's reading
  };
  Target& state(std::size_t target);

  std::vector<std::unique_ptr<Target>> targets_;  // nothing once released
  std::deque<std::size_t> active_;                // started, not finished, in start order
  std::deque<std::size_t> order_;                 // not started yet, in start order
  std::uint64_t in_flight_ = 0;                   // handed out, not yet committed
};

class Walk {
 public:
  // Receives each settled target: (target index, bytes, newest time or nothing).
  using Publish = std::function<void(std::size_t, std::uint64_t, std::optional<Timestamp>)>;

  // `skip` and `content` are indexed like `roots` and may be shorter (a missing flag is false).
  // A skipped root is never walked and never settles. A content root reports the newest regular
  // file's time instead of the newest entry's. Roots start in order of depth, shallowest first,
  // roots of equal depth in list order. The walk does not keep `roots`; the caller keeps them
  // alive and passes them to `take`, `run` and `settle`.
  Walk(const std::vector<std::filesystem::path>& roots, const std::vector<bool>& skip,
       const std::vector<bool>& content);

  // The next directory to read, as (target index, path); blocks while directories are being read
  // elsewhere and none is waiting. Nothing means the walk is over.
  std::optional<std::pair<std::size_t, std::filesystem::path>> take(const std::vector<std::filesystem::path>& roots);

  // Records what reading a directory of `target` found; answers the targets this finished (at
  // most one). Every `take` that returned work is followed by exactly one `commit`.
  std::vector<std::size_t> commit(std::size_t target, Found found);

  // The final bytes and time of a finished target (see `settle_figures`).
  std::pair<std::uint64_t, std::optional<Timestamp>> settle(const std::filesystem::path& root, std::size_t target);

  // The bytes of a finished target's files that have names outside it as well (hard links whose
  // other names the walk did not meet in this target); 0 when part of its tree was unreadable.
  std::uint64_t shared(std::size_t target);

  // A folder of a finished target holding a `.git` entry, when the walk met one.
  std::optional<std::filesystem::path> repository(std::size_t target);

  // A worker's loop: take, read, commit, and settle and publish what the commit finished, until
  // the walk is over, or until `stop` is set (checked before each folder is taken).
  void run(const std::vector<std::filesystem::path>& roots, const Publish& publish,
           const std::atomic<bool>* stop = nullptr);

  // Workers blocked in `take` right now; lets tests wait for a worker to block without sleeping.
  std::uint64_t waiting();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  WalkQueue queue_;
  // The mount table as the walk began, asked about every folder it reads.
  std::shared_ptr<const mounts::MountTable> mounts_ = mounts::system_table();
  std::uint64_t waiting_ = 0;  // workers blocked in take
};

}  // namespace druvo
