/*
 * Makes small views under a given parent and shows them before returning them, sheet_view
 * excepted. Text goes through style::tinted both when drawn and when measured, so fitted_width
 * describes regular and monospaced text with the same font kinds as make_label.
 */
#include "app/ui/kit/widgets.h"

#include <algorithm>

#include "app/ui/kit/style.h"

namespace druvo::ui::widgets {

Label* make_label(platform::View* parent, const std::string& text, bool bold, Rgb colour, bool monospaced,
                  bool wraps, bool letter_spaced, Rect frame, double size, double letter_spacing) {
  // Monospaced wins over bold: with both set the label is Mono.
  platform::FontKind font = monospaced ? platform::FontKind::Mono
                            : bold     ? platform::FontKind::Bold
                                       : platform::FontKind::Regular;
  platform::AttributedText t = style::tinted(text, font, size, colour.with_alpha(1));
  if (letter_spaced) t.kern = letter_spacing;
  auto* label = new Label(parent, t, frame, wraps);
  label->show();
  return label;
}

FillBox* add_fill(platform::View* parent, Rgb colour, Rect frame, double alpha, double corner_radius) {
  // Sizes below 0.5, negative ones included, become 0.5, so a bar for a tiny share still has some
  // extent; x and y stay as given.
  Rect f{frame.x, frame.y, std::max(frame.width, 0.5), std::max(frame.height, 0.5)};
  auto* box = new FillBox(parent, f, colour.with_alpha(alpha), corner_radius > 0 ? corner_radius : 0);
  box->show();
  return box;
}

View* sheet_view(const Theme& theme, double width, double height) {
  // The sheet has no parent and, unlike its fill, is not shown here.
  auto* sheet = new View(nullptr, {0, 0, width, height});
  add_fill(sheet, theme.surface, {0, 0, width, height}, 1, 0);
  return sheet;
}

ImageView* symbol_view(platform::View* parent, std::string_view name, Rgb colour, double x, double y, double size) {
  auto image = platform::symbol_image(name, size, colour);
  if (!image) return nullptr;
  auto* view = new ImageView(parent, {x, y, size, size}, std::move(*image));
  view->show();
  return view;
}

double fitted_width(const std::string& text, bool monospaced, double size) {
  return platform::fitted_label_width(
      style::tinted(text, monospaced ? platform::FontKind::Mono : platform::FontKind::Regular, size, {}));
}

void label_stripe(View* view) {
  Rect b = view->bounds();
  // The bands meet without gaps: at width 380 they start at 0, 235.6 and 334.4 and are 235.6, 98.8
  // and 45.6 wide.
  double w = b.width;
  double y = b.height - 3;
  add_fill(view, fixed::STRIPE_BLUE, {0, y, 0.62 * w, 3}, 1, 0);
  add_fill(view, fixed::STRIPE_YELLOW, {0.62 * w, y, 0.26 * w, 3}, 1, 0);
  add_fill(view, fixed::STRIPE_RED, {0.88 * w, y, 0.12 * w, 3}, 1, 0);
}

void retrack(View* view, bool moves) { view->track_hover(moves); }

}  // namespace druvo::ui::widgets
