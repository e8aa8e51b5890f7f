// Texts kept side by side in large blocks instead of one allocation each.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace druvo {

// Holds many short texts that live and go together (the paths of a scan's candidates). Each
// allocation of its own would sit between the short-lived allocations of the walk, and once
// freed leave holes the allocator cannot give back; blocks of 64 KiB go back whole.
class TextArena {
 public:
  static constexpr std::size_t BLOCK = 64 * 1024;

  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // A copy of `text`, valid until `release` or the arena's end. A text longer than a quarter of
  // a block gets a block of its own, so that a block is never left mostly empty.
  std::string_view add(std::string_view text);

  // Frees every block; the texts handed out are invalid from here on.
  void release();

  // Bytes held in blocks (for tests and figures).
  std::size_t held() const { return held_; }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the free part of the last shared block
  std::size_t left_ = 0;
  std::size_t held_ = 0;
};

}  // namespace druvo
