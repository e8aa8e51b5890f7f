/*
 * Turns one key press into operations on the list and, where needed, a change of mode. `press`
 * clears the last notice and then hands the key to the current mode: `in_list` and `in_filter` do
 * the work of their modes, help closes on the next key, and the confirmation takes only y or Y as
 * consent. Mode, filter text and notice persist between presses. Nothing is removed here: the
 * returned value tells the caller to go on, to quit or to remove.
 */
#include "cli/picker_input.h"

namespace druvo::cli {

std::string utf8_of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    // U+00E9 becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    s += char(0xC0 | (c >> 6));
    s += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c <= 0xDFFF) return {};
    s += char(0xE0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    s += char(0xF0 | (c >> 18));
    s += char(0x80 | ((c >> 12) & 0x3F));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
  return s;
}

namespace {

// The last code point of UTF-8 text removed.
void erase_last(std::string& s) {
  while (!s.empty()) {
    unsigned char b = static_cast<unsigned char>(s.back());
    s.pop_back();
    // Continuation bytes (10xxxxxx) are popped until the byte that starts the code point has gone
    // too: C3 A9 loses A9, then C3, and the loop ends.
    if ((b & 0xC0) != 0x80) break;
  }
}

bool is(const PickerKey& key, char32_t c) { return key.kind == PickerKey::Kind::Char && key.ch == c; }

}  // namespace

PickerEnd PickerInput::press(const PickerKey& key, std::size_t page, Timestamp now) {
  notice_.clear();
  // Ctrl+C leaves from anywhere, removing nothing.
  if (key.kind == PickerKey::Kind::Interrupt) return PickerEnd::Quit;
  switch (mode_) {
    case PickerMode::List: return in_list(key, page, now);
    case PickerMode::Filter: in_filter(key); return PickerEnd::Open;
    case PickerMode::Help: mode_ = PickerMode::List; return PickerEnd::Open;
    case PickerMode::Confirm:
      // The mode goes back to the list before the answer is looked at, so any other key, Enter
      // included, declines.
      mode_ = PickerMode::List;
      if (is(key, 'y') || is(key, 'Y')) return PickerEnd::Remove;
      notice_ = "Nothing removed.";
      return PickerEnd::Open;
  }
  return PickerEnd::Open;
}

PickerEnd PickerInput::in_list(const PickerKey& key, std::size_t page, Timestamp now) {
  using K = PickerKey::Kind;
  // One row less than a page, so that neighbouring pages overlap by a row: 20 rows give a step of
  // 19. Testing first keeps an unsigned page of 0 from wrapping, and pages of 0 or 1 still move by
  // 1.
  std::ptrdiff_t step = std::ptrdiff_t(page > 1 ? page - 1 : 1);
  switch (key.kind) {
    case K::Up: list_.move(-1); break;
    case K::Down: list_.move(1); break;
    case K::PageUp: list_.move(-step); break;
    case K::PageDown: list_.move(step); break;
    case K::Home: list_.first(); break;
    case K::End: list_.last(); break;
    case K::Left: list_.fold(); break;
    case K::Right: list_.unfold(); break;
    case K::Escape: return PickerEnd::Quit;
    case K::Enter:
      // The count includes ticked folders that a filter or a fold hides, so Enter can go ahead
      // with none of them on screen.
      if (list_.ticked_count() == 0) {
        notice_ = "Nothing ticked: Space ticks the folder under the cursor.";
      } else if (dry_run_) {
        return PickerEnd::Remove;
      } else {
        mode_ = PickerMode::Confirm;
      }
      break;
    case K::Char:
      switch (key.ch) {
        case 'k': list_.move(-1); break;
        case 'j': list_.move(1); break;
        case ' ': list_.toggle(); break;
        case 'a': list_.toggle_group(); break;
        case 'o':
          if (max_age_)
            list_.tick_old(*max_age_, now);
          else
            notice_ = "max_age_days is 0, so no folder counts as old.";
          break;
        case '/':
          // The filter line opens with the filter in force, to be narrowed or changed.
          mode_ = PickerMode::Filter;
          break;
        case '?': mode_ = PickerMode::Help; break;
        case 'q': return PickerEnd::Quit;
        default: break;
      }
      break;
    default: break;
  }
  return PickerEnd::Open;
}

void PickerInput::in_filter(const PickerKey& key) {
  using K = PickerKey::Kind;
  switch (key.kind) {
    case K::Enter:
      mode_ = PickerMode::List;
      list_.to_first_match();
      return;
    case K::Escape:
      mode_ = PickerMode::List;
      // Cleared together with the list's filter, or the next `/` would open with text that is no
      // longer in force.
      typed_.clear();
      list_.filter("");
      return;
    case K::Backspace:
      erase_last(typed_);
      break;
    case K::Char:
      // Control characters have no place in a path filter.
      if (key.ch < 0x20 || key.ch == 0x7F) return;
      typed_ += utf8_of(key.ch);
      break;
    default: return;
  }
  list_.filter(typed_);
}

}  // namespace druvo::cli
