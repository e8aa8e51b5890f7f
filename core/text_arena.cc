/*
 * Copies texts into heap blocks and hands out views of the copies; when the block list grows only
 * the owning pointers move, so earlier views stay valid.
 */
#include "core/text_arena.h"

#include <cstring>

namespace druvo {

std::string_view TextArena::add(std::string_view text) {
  if (text.empty()) return {};
  char* at;
  if (text.size() > BLOCK / 4) {
    // The shared block's free part is left alone, so later short texts go on filling it.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    held_ += text.size();
    at = blocks_.back().get();
  } else {
    if (text.size() > left_) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(BLOCK));
      held_ += BLOCK;
      free_ = blocks_.back().get();
      left_ = BLOCK;
    }
    at = free_;
    free_ += text.size();
    left_ -= text.size();
  }
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

void TextArena::release() {
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  free_ = nullptr;
  left_ = 0;
  held_ = 0;
}

}  // namespace druvo
