// The rules for turning a file system's answers about one file's mapped extents into physical
// runs: where to ask next, when to stop, what to record. Kept apart from the system call so the
// rules can be tested with made-up answers.
#pragma once

#include <cstdint>
#include <span>

#include "core/extents.h"

namespace druvo {

// One extent as the file system reports it.
struct MappedExtent {
  std::uint64_t logical = 0;   // offset in the file
  std::uint64_t physical = 0;  // offset on the device
  std::uint64_t length = 0;
  bool last = false;         // the file system says no extent follows
  bool no_address = false;   // not placed on the device yet (delayed allocation) or unknown
  bool inline_data = false;  // stored inside the file system's metadata, no device range
};

// Progress through one file of `length` bytes, asked in batches from offset `next()` on.
class FileRunReader {
 public:
  explicit FileRunReader(std::uint64_t length) : length_(length) { done_ = length == 0; }

  bool done() const { return done_; }
  // The logical offset the next question starts at.
  std::uint64_t next() const { return next_; }
  // Whether anything was recorded for the file (runs or inline bytes).
  bool recorded() const { return recorded_; }

  // Takes the extents answered for a question starting at `next()` and appends what they give to
  // `out`. An empty answer means nothing more is mapped (the rest is a hole).
  void take(std::span<const MappedExtent> batch, TargetExtents& out);
  // The question failed: keep what was read, ask nothing more.
  void stop() { done_ = true; }

 private:
  std::uint64_t length_;
  std::uint64_t next_ = 0;
  bool done_ = false;
  bool recorded_ = false;
};

}  // namespace druvo
