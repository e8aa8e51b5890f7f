#include "app/ui/tray/status.h"

#include <optional>

#include "app/ui/tray/icon.h"
#include "core/scanner.h"

namespace druvo::ui::status {
namespace {

// The tint level of the glyph in the item (main thread only).
std::optional<int>& icon_bucket() {
  static std::optional<int> ICON_BUCKET;
  return ICON_BUCKET;
}

// "1.5G" as the views write sizes: "1.5 GB".
std::string spelled_size(std::uint64_t bytes) {
  std::string s = human_size(bytes);
  char unit = s.back();
  s.pop_back();
  return unit == 'B' ? s + " B" : s + " " + unit + "B";
}

}  // namespace

std::string summary_for(const Shown& shown) {
  if (title_for(shown).empty()) return {};
  return "Druvo — " + spelled_size(shown.total) + " reclaimable";
}

std::string title_for(const Shown& shown) {
  if (!shown.menu_bar_size || shown.total < icon::GIB) return {};
  return " " + human_size(shown.total);
}

void update_item(platform::StatusItem& item, const Shown& shown) {
  int level = icon::tint_level(shown.total, shown.menu_bar_color);
  if (icon_bucket() != level || !item.has_image()) {
    icon_bucket() = level;
    item.set_image(icon::rusty_icon(shown.total, shown.menu_bar_color), icon::level_colour(level));
  }
  std::string title = title_for(shown);
  // Untinted text takes the system's label colour (nothing here).
  item.set_title(title, title.empty() ? std::nullopt : icon::level_colour(level));
  item.set_summary(summary_for(shown));
}

void reset_icon_bucket() { icon_bucket().reset(); }

}  // namespace druvo::ui::status
