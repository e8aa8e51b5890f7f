/*
 * Builds an 18-point folder button carrying the caller's command and tag. It returns null, before
 * any button is made, when the folder symbol yields no image, so callers must check the result.
 */
#include "app/ui/reveal.h"

#include "app/platform/symbol.h"

namespace druvo::ui::reveal {

platform::Button* reveal_button(QWidget* parent, double x, double y, const std::string& command, int tag,
                                const Theme& theme) {
  auto image = platform::symbol_image("folder", 13, theme.text_secondary);
  if (!image) return nullptr;
  auto* button = new platform::Button(parent, {x, y, 18, 18}, command, tag);
  button->set_image(std::move(*image));
  button->set_tool_tip("Reveal in Finder");
  button->setAccessibleDescription("Reveal in Finder");
  button->show();
  return button;
}

}  // namespace druvo::ui::reveal
