// The keys of the terminal picker and what each does to its list: one place for all input, so
// that the screen only draws and the terminal only reads keys.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "cli/picker_list.h"
#include "core/timestamp.h"

namespace druvo::cli {

// A key as the terminal reports it, free of any terminal library's codes.
struct PickerKey {
  enum class Kind { Char, Up, Down, Left, Right, PageUp, PageDown, Home, End, Enter, Escape, Backspace, Interrupt };
  Kind kind = Kind::Char;
  char32_t ch = 0;  // Char only

  static PickerKey of(char32_t c) { return PickerKey{Kind::Char, c}; }
  static PickerKey of(Kind k) { return PickerKey{k, 0}; }
};

// What the picker is showing besides the list.
enum class PickerMode {
  List,     // moving and ticking
  Filter,   // typing the filter line
  Help,     // the keys
  Confirm,  // "Remove … ? [y/N]"
};

// How the picker ended, once it has.
enum class PickerEnd { Open, Quit, Remove };

class PickerInput {
 public:
  // `o` ticks what is at least `max_age` old (nothing when there is no such age); `dry_run`:
  // Enter ends the picker without asking, since nothing will be removed.
  PickerInput(PickerList& list, std::optional<Duration> max_age, bool dry_run)
      : list_(list), max_age_(max_age), dry_run_(dry_run) {}

  // Handles one key; `page` is the number of list rows the screen shows, `now` the time `o`
  // counts ages against.
  PickerEnd press(const PickerKey& key, std::size_t page, Timestamp now);

  PickerMode mode() const { return mode_; }
  // The filter line as typed so far (Filter mode), and a one-line notice for the footer (empty
  // when there is none); a notice lasts until the next key.
  const std::string& typed() const { return typed_; }
  const std::string& notice() const { return notice_; }

 private:
  PickerEnd in_list(const PickerKey& key, std::size_t page, Timestamp now);
  void in_filter(const PickerKey& key);

  PickerList& list_;
  std::optional<Duration> max_age_;
  bool dry_run_;
  PickerMode mode_ = PickerMode::List;
  std::string typed_;
  std::string notice_;
};

// The UTF-8 bytes of one code point (nothing for a surrogate or a value above U+10FFFF).
std::string utf8_of(char32_t c);

}  // namespace druvo::cli
