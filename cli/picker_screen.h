// What the terminal picker shows, as lines of text fitted to the terminal's size: a header with
// the free space and what is ticked, the list (or the keys), and a footer with the keys, the
// filter being typed or the question before removing. Pure text: the terminal only paints it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/picker_input.h"
#include "cli/picker_list.h"

namespace druvo::cli {

struct ScreenLine {
  enum class Look {
    Bar,      // the header and footer
    Heading,  // a group's heading
    Row,      // a target
    Text,     // the keys' page
  };
  std::string text;  // at most the screen's width in columns
  Look look = Look::Row;
  bool cursor = false;  // the row under the cursor
  bool ticked = false;  // a ticked target
};

// What the screen says besides the list.
struct ScreenFacts {
  std::optional<std::uint64_t> free_bytes;  // on the home folder's volume; none when unknown
  bool measuring = false;                   // sizes are still coming in
  bool unicode = true;                      // UTF-8 text and symbols, else plain ASCII
  bool dry_run = false;
};

// "Remove 3.4 GB in 12 folders? [y/N]"
std::string removal_question(std::uint64_t bytes, std::size_t folders);

class PickerScreen {
 public:
  // The lines of a `width` × `height` screen (at least one line each way). Scrolls so that the
  // cursor's row is shown, moving as little as it can.
  std::vector<ScreenLine> draw(const PickerList& list, const PickerInput& input, const ScreenFacts& facts,
                               std::size_t width, std::size_t height);
  // The number of list rows the last drawing showed (a page for PageUp and PageDown).
  std::size_t page() const { return page_; }

 private:
  std::size_t top_ = 0;
  std::size_t page_ = 1;
};

}  // namespace druvo::cli
