// The terminal the picker runs on: it paints the screen's lines and reads keys. The real one is
// ncursesw on the process's standard input and output; tests give a scripted one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/picker_input.h"
#include "cli/picker_screen.h"

namespace druvo::cli {

class PickerTerminal {
 public:
  virtual ~PickerTerminal() = default;
  // Columns and lines, as they are now (a resize shows at the next call).
  virtual std::pair<std::size_t, std::size_t> size() = 0;
  virtual void paint(const std::vector<ScreenLine>& lines) = 0;
  // The next key, waiting at most `wait_ms` milliseconds; nothing when none came (or the
  // terminal was resized, which the next `size` tells).
  virtual std::optional<PickerKey> key(int wait_ms) = 0;
  // Whether the terminal shows UTF-8 text and symbols.
  virtual bool unicode() const = 0;
};

// Why no full screen can be shown; `by_lines` when the terminal still takes a question and its
// answer line by line (it cannot move its cursor, as TERM=dumb).
struct NoScreen {
  std::string why;
  bool by_lines = false;
};

// A full-screen terminal on standard input and output, or why there is none. The terminal is
// given back as it was when the object goes, and also when the process is ended by SIGINT,
// SIGTERM, SIGHUP or SIGQUIT while it is open (after which the signal ends the process as it
// would have). Ctrl+C while it is open is the key `Interrupt`. Colour only where the terminal
// has it and NO_COLOR is unset or empty.
std::variant<std::unique_ptr<PickerTerminal>, NoScreen> open_terminal();

// Writes `prompt` to standard output and reads one line from standard input, asking `give_up`
// every 100 ms while it waits; nothing at the end of input or when `give_up` said so.
std::optional<std::string> ask_line(const std::string& prompt, const std::function<bool()>& give_up);

// Whether standard input and standard output are both a terminal.
bool on_a_terminal();

}  // namespace druvo::cli
