/*
 * Builds the scrolling list of clean targets and recolours single lines later. build returns one
 * Line per item, in item order, and callers pair lines with items by index. Each Line remembers
 * the state it was painted for, so a caller can compare and call paint just for what changed. Both
 * paths take glyphs and colours from the same three functions, which keeps them in step.
 */
#include "app/ui/clean/clean_list.h"

#include <algorithm>

#include "app/ui/kit/header.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/scrolling.h"
#include "app/ui/kit/widgets.h"

namespace druvo::ui::clean_list {

using app::ItemState;

const char* glyph(ItemState state) {
  switch (state) {
    case ItemState::Waiting: return "·";
    case ItemState::Removing: return "○";
    case ItemState::Removed: return "✓";
    case ItemState::Partial: return "◐";
    case ItemState::Failed: return "✕";
    case ItemState::LeftInPlace: return "–";
  }
  // Reached just for a value outside the enum, which then looks like a waiting item.
  return "·";
}

Rgb glyph_colour(ItemState state, const Theme& theme) {
  switch (state) {
    case ItemState::Waiting: return theme.text_tertiary;
    case ItemState::Removing: return theme.accent;
    case ItemState::Removed: return theme.blue;
    case ItemState::Partial:
    case ItemState::Failed: return theme.red;
    case ItemState::LeftInPlace: return theme.text_tertiary;
  }
  return theme.text_tertiary;
}

Rgb name_colour(ItemState state, const Theme& theme) {
  return state == ItemState::Waiting || state == ItemState::LeftInPlace ? theme.text_secondary : theme.text;
}

std::vector<Line> build(platform::View* page, const app::CleanProgress& progress, const Theme& theme, double bottom,
                        double top) {
  double width = layout::width();
  // A top below the bottom gives an empty viewport instead of a negative height.
  double viewport = std::max(top - bottom, 0.0);
  // Each row takes 26, plus a margin of 6 above and below the list: three items need 90.
  double content = 26.0 * double(progress.items.size()) + 12;
  platform::ScrollView* scroll = scrolling::scroll_document_view(page, {0, bottom, width, viewport}, content);
  scroll->show();
  platform::View* doc = scroll->document();
  // Rows are measured from the top of the taller of the two, so a short list starts at the top and
  // not at the bottom.
  double full = std::max(content, viewport);
  std::vector<Line> lines;
  lines.reserve(progress.items.size());
  for (std::size_t i = 0; i < progress.items.size(); ++i) {
    const app::CleanItem& item = progress.items[i];
    // Three items in a viewport of 236: the first label sits at 236 - 6 - 26 + 5 = 209, the second
    // at 183. The 5 centres a label 16 high in its row of 26.
    double y = full - 6 - 26.0 * double(i + 1) + 5;
    Line line;
    line.glyph = widgets::make_label(doc, glyph(item.state), true, glyph_colour(item.state, theme), false, false, false,
                                     {16, y, 18, 16}, 13, 0);
    line.name = widgets::make_label(doc, item.name, false, name_colour(item.state, theme), false, false, false,
                                    {40, y, width - 140, 16}, 13, 0);
    // Shortens to 4 less than the label's width, so the ellipsis isn't cut off at the edge.
    line.name->set_shown_text(QFontMetrics(line.name->font()).elidedText(QString::fromStdString(item.name),
                                                                          Qt::ElideRight, int(width - 144)));
    // Not kept in the Line, since the scanned size doesn't change with the item's state.
    widgets::make_label(doc, header::scan_size(item.size), false, theme.text_tertiary, true, false, false,
                        {width - 100, y, 84, 16}, 12, 0)
        ->set_alignment(platform::Alignment::Right);
    line.painted = item.state;
    lines.push_back(line);
  }
  return lines;
}

void paint(Line& line, ItemState state, const Theme& theme) {
  // Recorded even when a label is null, so the line counts as painted and isn't tried again for
  // the same state.
  line.painted = state;
  if (!line.glyph.isNull()) {
    platform::AttributedText t = line.glyph->text_attributes();
    t.text = glyph(state);
    t.colour = glyph_colour(state, theme);
    line.glyph->set_text(t);
  }
  if (!line.name.isNull()) {
    platform::AttributedText t = line.name->text_attributes();
    t.colour = name_colour(state, theme);
    // Must be read before set_text, which replaces the shortened text with the one in the
    // attributes.
    QString shown = line.name->text();
    line.name->set_text(t);
    line.name->set_shown_text(shown);  // keep the tail truncation
  }
}

}  // namespace druvo::ui::clean_list
