#include "app/ui/kit/reveal.h"

#include <optional>
#include <utility>

#include "app/platform/symbol.h"

namespace druvo::ui::reveal {

namespace {

// The folder image of the current colour, drawn once: every row of a long list shows it.
std::optional<platform::Image> folder_image(Rgb colour) {
  static std::optional<std::pair<Rgb, std::optional<platform::Image>>> CACHE;
  if (!CACHE || !(CACHE->first == colour)) CACHE.emplace(colour, platform::symbol_image("folder", 13, colour));
  return CACHE->second;
}

}  // namespace

platform::Button* reveal_button(platform::View* parent, double x, double y, const std::string& command, int tag,
                                const Theme& theme) {
  auto image = folder_image(theme.text_secondary);
  if (!image) return nullptr;
  auto* button = new platform::Button(parent, {x, y, 18, 18}, command, tag);
  button->set_image(std::move(*image));
  button->set_tool_tip("Show in Folder");
  button->set_accessible_description("Show in Folder");
  button->show();
  return button;
}

}  // namespace druvo::ui::reveal
