#include "app/ui/scan/scan_footer.h"

#include <QKeySequence>
#include <QShortcut>
#include <limits>

#include "app/logic/auto_clean.h"
#include "app/platform/commands.h"
#include "app/ui/kit/header.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/widgets.h"

namespace druvo::ui::scan_footer {
namespace {

// A key that sends the button's command while the popover or window has the keyboard.
void key_equivalent(platform::Button* button, QKeySequence key) {
  button->set_key_equivalent(key);
}

}  // namespace

Model model(const app::AppState& state, bool scanning, bool window_visible) {
  Model m;
  m.has_selection = !state.selected.empty();
  m.receipt = app::auto_clean::receipt_line();
  m.window_visible = window_visible;
  bool all_measured = true;
  for (std::size_t i = 0; i < state.targets.size(); ++i)
    if (!state.settled.count(i)) all_measured = false;
  if (m.has_selection && all_measured && !scanning) {
    std::uint64_t count = 0;
    for (std::size_t i : state.selected) count += i < state.targets.size() ? 1 : 0;
    m.figure = controls::CleanFigure{header::scan_size(state.selected_size()), count};
  }
  return m;
}

double band_height(bool has_selection, bool has_receipt) {
  return (has_selection ? 95 : 44) + (has_receipt ? 20 : 0) + 1;
}

void draw_footer(platform::View* band, const Model& m, const Theme& theme) {
  double W = layout::width();
  double h = m.has_selection ? 95 : 44;
  double extra = m.receipt ? 20 : 0;
  widgets::add_fill(band, theme.separator, {0, h + extra, W, 1}, 1, 0);
  // Ctrl+Return cleans what is ticked: a key that no typing or moving through the list presses.
  if (m.has_selection) {
    key_equivalent(controls::clean_button(band, m.figure, "handleCleanSelected:", 2000, theme, 16, 48 + extra, W - 32),
                   QKeySequence(Qt::CTRL | Qt::Key_Return));
  }
  if (m.receipt) {
    widgets::make_label(band, *m.receipt, false, theme.text_tertiary, false, false, false,
                        {16, m.has_selection ? h - 49 : h - 2, W - 32, 16}, 11, 0);
  }

  // The key hints are written the desktop's way ("Ctrl+R"), wide enough for the longest of them.
  constexpr double HINT = 44;
  struct Action {
    const char* title;
    double x;
    int tag;
    const char* command;
    QKeySequence key;
    const char* hint;
    bool shown;
  };
  const Action actions[] = {
      {"Rescan", 16, 2001, "handleRescan:", QKeySequence(Qt::CTRL | Qt::Key_R), "Ctrl+R", true},
      {"Window", (W - 58 - HINT) / 2, 2007, "openWindow:", QKeySequence(Qt::CTRL | Qt::Key_O), "Ctrl+O",
       !m.window_visible},
      {"Settings", W - 16 - 58 - HINT, 2002, "openSettings:", QKeySequence(Qt::CTRL | Qt::Key_Comma),
       "Ctrl+,", true},
  };
  for (const Action& a : actions) {
    if (!a.shown) continue;
    platform::Button* b = controls::text_button(band, a.title, a.command, a.tag, theme.text_secondary, a.x, 13, 58);
    // Ctrl+O belongs to the popover itself, so that it opens the window from every page.
    if (a.tag != 2007) key_equivalent(b, a.key);
    widgets::make_label(band, a.hint, false, theme.text_tertiary, true, false, false, {a.x + 58, 15, HINT, 16}, 11,
                        0);
  }
}

}  // namespace druvo::ui::scan_footer
