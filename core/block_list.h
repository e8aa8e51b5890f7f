// A growing list kept in blocks of a fixed number of elements.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace druvo {

// Like a deque that only grows at the back: a reference to an element stays valid as more come.
// Its blocks hold N elements each (a deque's hold 512 bytes, one element when it is larger), so
// that tens of thousands of elements make a few hundred allocations, which go back to the
// system whole once the list is dropped instead of leaving a hole between other allocations
// per element.
template <class T, std::size_t N>
class BlockList {
 public:
  static constexpr std::size_t BLOCK = N;

  T& push_back(T value) {
    if (size_ % N == 0) blocks_.push_back(std::make_unique<T[]>(N));
    T& slot = blocks_.back()[size_ % N];
    slot = std::move(value);
    ++size_;
    return slot;
  }
  T& operator[](std::size_t i) { return blocks_[i / N][i % N]; }
  const T& operator[](std::size_t i) const { return blocks_[i / N][i % N]; }
  std::size_t size() const { return size_; }
  std::size_t blocks() const { return blocks_.size(); }

  // Drops the elements of block `b` (those from b × N on) ahead of the rest; they must not be
  // reached again. The list is then only good for `release`.
  void release_block(std::size_t b) { blocks_[b].reset(); }

  // Drops every element and block.
  void release() {
    std::vector<std::unique_ptr<T[]>>().swap(blocks_);
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace druvo
