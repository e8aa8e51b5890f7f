// Targets of one removal batch that lie inside one another, as a tree under ~/.cargo-target can
// hold a target inside a target. Two such targets are never removed at the same time, since the
// outer delete would pull the tree from under the inner one; and an inner target that the outer
// removal already took is recognised as such instead of being reported as changed.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "core/scanner.h"

namespace druvo {

class OverlapGuard {
 public:
  explicit OverlapGuard(const std::vector<TargetDir>& targets);

  // Blocks while a target enclosing target `i`, or enclosed by it, is being removed; then marks
  // `i` as being removed. Safe to call from several threads.
  void enter(std::size_t i);
  // Marks `i` finished; `attempted` says whether its removal got as far as touching the disk.
  void leave(std::size_t i, bool attempted);
  // Whether the removal of a target enclosing `i` has run (between `enter` and `leave` of `i`).
  bool enclosing_attempted(std::size_t i);

 private:
  bool overlaps(std::size_t a, std::size_t b) const;
  bool encloses(std::size_t outer, std::size_t inner) const;

  std::vector<std::optional<std::size_t>> parent_;
  bool nested_ = false;
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::size_t> busy_;
  std::vector<bool> attempted_;
};

}  // namespace druvo
