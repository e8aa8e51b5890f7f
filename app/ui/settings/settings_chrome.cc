/*
 * Draws the fixed bands at the top and bottom of the settings page with widgets and controls
 * placed at computed coordinates. Heights count up from the bottom edge, so the header needs the
 * page height while the footer does not. Both take their width from layout::width(), which the
 * caller must have set before drawing.
 */
#include "app/ui/settings/settings_chrome.h"

#include <QKeySequence>

#include "app/logic/commands.h"
#include "app/ui/kit/controls.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/widgets.h"
#include "app/ui/text/version_text.h"

namespace druvo::ui::settings_chrome {

namespace {

constexpr Rgb BADGE = Rgb::bytes(47, 79, 162);
constexpr Rgb MARK = Rgb::bytes(245, 197, 24);

// Built on the first call and kept, so no key sequence is made during static initialisation.
const QKeySequence& quit_key() {
  static const QKeySequence KEY(Qt::CTRL | Qt::Key_Q);
  return KEY;
}

}  // namespace

std::string quit_key_hint() { return quit_key().toString(QKeySequence::NativeText).toStdString(); }

void draw_brand(platform::View* view, const Theme& theme, double page_height) {
  double b = page_height - 44;
  widgets::add_fill(view, BADGE, {16, b, 30, 30}, 1, 8);
  // Centres the mark in the 30-point badge: a text 14 wide starts at 16 + 8 = 24.
  double w = widgets::fitted_width(BRAND_MARK, true, 11);
  widgets::make_label(view, BRAND_MARK, false, MARK, true, false, false, {16 + (30 - w) / 2, b + 7, w + 2, 16}, 11, 0);
  widgets::make_label(view, "Druvo", true, theme.text, false, false, false, {57, b + 14, 120, 18}, 14.5, 0);
  widgets::make_label(view, "v" + version_text::bundle_version(), false, theme.text_tertiary, true, false, false,
                      {57, b - 1, 160, 15}, 11, 0);
  widgets::add_fill(view, theme.separator, {0, page_height - 56, layout::width(), 1}, 1, 0);
}

void draw_footer(platform::View* view, const Theme& theme) {
  double width = layout::width();
  widgets::add_fill(view, theme.separator, {0, 44, width, 1}, 1, 0);
  widgets::symbol_view(view, "chevron.left", theme.faint, 16, 16.5, 11);
  // Escape leaves the settings, in the popover and in the window alike.
  controls::text_button(view, "Back", std::string(app::command_name(app::Command::SettingsBack)), 0,
                        theme.text_secondary, 31, 11, widgets::fitted_width("Back", false, 12.5) + 4)
      ->set_key_equivalent(QKeySequence(Qt::Key_Escape));

  // The right side is placed from the edge inward, because both widths depend on the text. With
  // width 380, k = 44 and q = 30, the hint starts at 320 and Quit at 284, 6 points before it.
  std::string hint = quit_key_hint();
  double k = widgets::fitted_width(hint, true, 11) + 4;
  widgets::make_label(view, hint, false, theme.text_tertiary, true, false, false, {width - 16 - k, 13, k, 16}, 11, 0);
  double q = widgets::fitted_width("Quit", false, 12.5) + 4;
  // Ctrl+Q itself belongs to the popover and the window (surface.cc), on every page.
  controls::text_button(view, "Quit", std::string(app::command_name(app::Command::Quit)), 0, theme.text_secondary,
                        width - 16 - k - 6 - q, 11, q);
}

}  // namespace druvo::ui::settings_chrome
