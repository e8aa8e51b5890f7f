#include "cli/picker_terminal.h"

#include <curses.h>
#include <term.h>
#include <poll.h>
#include <unistd.h>
// The terminal database names its capabilities as macros; these two clash with ordinary words.
#undef columns
#undef lines

#include <cerrno>
#include <clocale>
#include <iostream>
#include <cstdlib>
#include <cstring>

#include "cli/terminal_text.h"

namespace druvo::cli {

namespace {

// The colour pair of a ticked row's mark.
constexpr short TICKED_PAIR = 1;

bool colour_wanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  return (no_colour == nullptr || *no_colour == '\0') && has_colors();
}

class CursesTerminal final : public PickerTerminal {
 public:
  CursesTerminal(SCREEN* screen, bool unicode) : screen_(screen), unicode_(unicode) {
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    if (colour_wanted()) {
      start_color();
      use_default_colors();
      init_pair(TICKED_PAIR, COLOR_GREEN, -1);
      colour_ = true;
    }
  }

  ~CursesTerminal() override {
    endwin();
    delscreen(screen_);
  }

  std::pair<std::size_t, std::size_t> size() override {
    return {std::size_t(std::max(COLS, 1)), std::size_t(std::max(LINES, 1))};
  }

  void paint(const std::vector<ScreenLine>& lines) override {
    int width = std::max(COLS, 1);
    for (int y = 0; y < LINES; ++y) {
      move(y, 0);
      if (std::size_t(y) >= lines.size()) {
        attrset(A_NORMAL);
        clrtoeol();
        continue;
      }
      const ScreenLine& line = lines[std::size_t(y)];
      attr_t look = A_NORMAL;
      if (line.look == ScreenLine::Look::Bar || line.cursor) look |= A_REVERSE;
      if (line.look == ScreenLine::Look::Heading) look |= A_BOLD;
      if (line.ticked && colour_ && !line.cursor) look |= COLOR_PAIR(TICKED_PAIR);
      attrset(look);
      addstr(line.text.c_str());
      // Bars and the cursor's row run the whole width.
      if (look & A_REVERSE) {
        std::size_t used = columns(line.text);
        // (The bottom right cell is written without scrolling: the library takes care of it.)
        for (std::size_t x = used; x < std::size_t(width); ++x) addch(' ');
      } else {
        clrtoeol();
      }
    }
    attrset(A_NORMAL);
    refresh();
  }

  std::optional<PickerKey> key(int wait_ms) override {
    timeout(wait_ms);
    wint_t ch = 0;
    int got = wget_wch(stdscr, &ch);
    using K = PickerKey::Kind;
    if (got == KEY_CODE_YES) {
      switch (ch) {
        case KEY_UP: return PickerKey::of(K::Up);
        case KEY_DOWN: return PickerKey::of(K::Down);
        case KEY_LEFT: return PickerKey::of(K::Left);
        case KEY_RIGHT: return PickerKey::of(K::Right);
        case KEY_PPAGE: return PickerKey::of(K::PageUp);
        case KEY_NPAGE: return PickerKey::of(K::PageDown);
        case KEY_HOME: return PickerKey::of(K::Home);
        case KEY_END: return PickerKey::of(K::End);
        case KEY_ENTER: return PickerKey::of(K::Enter);
        case KEY_BACKSPACE: return PickerKey::of(K::Backspace);
        default: return std::nullopt;  // a resize, or a key the picker has no use for
      }
    }
    if (got != OK) return std::nullopt;
    switch (ch) {
      case '\r':
      case '\n': return PickerKey::of(K::Enter);
      case 27: return PickerKey::of(K::Escape);
      case 8:
      case 127: return PickerKey::of(K::Backspace);
      case 3: return PickerKey::of(K::Interrupt);
      default: return PickerKey::of(char32_t(ch));
    }
  }

  bool unicode() const override { return unicode_; }

 private:
  SCREEN* screen_;
  bool unicode_;
  bool colour_ = false;
};

}  // namespace

bool on_a_terminal() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

std::variant<std::unique_ptr<PickerTerminal>, NoScreen> open_terminal() {
  // The terminal's character set comes from the user's locale; without this, every name would
  // be drawn as if it were ASCII.
  std::setlocale(LC_ALL, "");
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return NoScreen{"TERM is not set, so the terminal's kind is unknown"};
  // A terminal that cannot place its cursor (TERM=dumb, an editor's shell buffer) would show the
  // screen as a stream of scrolled fragments. Asked of the terminal database before anything is
  // sent to the terminal.
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK)
    return NoScreen{"the terminal type " + std::string(term) + " is unknown to this system"};
  const char* cup = tigetstr("cup");
  bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  if (!addressable) return NoScreen{"the terminal (TERM=" + std::string(term) + ") cannot move its cursor", true};
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return NoScreen{"the terminal type " + std::string(term) + " is unknown to this system"};
  bool unicode = locale_is_utf8();
  return std::unique_ptr<PickerTerminal>(new CursesTerminal(screen, unicode));
}

std::optional<std::string> ask_line(const std::string& prompt, const std::function<bool()>& give_up) {
  std::cout << prompt << std::flush;
  for (;;) {
    if (give_up()) return std::nullopt;
    // A line typed ahead may already wait in the stream's buffer, where poll cannot see it.
    if (std::cin.rdbuf()->in_avail() > 0) break;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&in, 1, 100);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready > 0) break;
  }
  // A terminal hands over whole lines, so the read does not wait.
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return line;
}

}  // namespace druvo::cli
