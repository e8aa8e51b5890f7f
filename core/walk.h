// The engine that measures many directory trees at once: a few workers share one queue of
// directories, read them outside the lock, and hand each target back as soon as its whole tree
// has been read ("settled").
//
// Workers concentrate on the earliest started target that still has directories waiting (reading
// it depth first) and start the next target only when no started target has work, so targets
// finish one after another instead of all at the end.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/found.h"
#include "core/timestamp.h"

namespace druvo {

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

  // The final bytes and time of a finished target. A target with an unreadable directory, or
  // whose bytes exceed its volume, is measured again by the whole-tree fallback, capped at the
  // volume's size.
  std::pair<std::uint64_t, std::optional<Timestamp>> settle(const std::filesystem::path& root, std::size_t target);

  // The bytes of a finished target's files that have names outside it as well (hard links whose
  // other names the walk did not meet in this target); 0 when part of its tree was unreadable.
  std::uint64_t shared(std::size_t target);

  // A worker's loop: take, read, commit, and settle and publish what the commit finished, until
  // the walk is over.
  void run(const std::vector<std::filesystem::path>& roots, const Publish& publish);

  // Workers blocked in `take` right now; lets tests wait for a worker to block without sleeping.
  std::uint64_t waiting();

 private:
  struct Queue {
    std::vector<std::vector<std::filesystem::path>> pending;  // per target, a stack
    std::deque<std::size_t> active;                           // started, not finished, in start order
    std::deque<std::size_t> order;                            // not started yet, in start order
    std::vector<std::uint64_t> outstanding;                   // per target: pending or being read
    std::vector<std::uint64_t> bytes;
    std::vector<SeenLinks> links;                             // per target
    std::vector<std::optional<Timestamp>> modified;
    std::vector<std::optional<Timestamp>> content_modified;
    std::vector<bool> use_content;
    std::vector<bool> failed;
    std::uint64_t in_flight = 0;  // handed out, not yet committed
    std::uint64_t waiting = 0;    // workers blocked in take
  };

  std::mutex mutex_;
  std::condition_variable wake_;
  Queue queue_;
};

}  // namespace druvo
