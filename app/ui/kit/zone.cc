#include "app/ui/kit/zone.h"

#include "app/ui/kit/layout.h"

namespace druvo::ui {

Zone::Zone(platform::View* parent, double y, double height, const Draw& draw)
    : height_(height), width_(layout::width()) {
  auto* band = new platform::View(parent, {0, y, width_, height});
  band->show();
  view_ = band;
  if (draw) draw(band);
}

bool Zone::repaint(const Draw& draw) {
  if (view_.isNull()) return false;
  // Hidden at once, deleted later: the button that started this repaint may be among them and
  // still be inside its own click.
  std::vector<platform::View*> old = view_->children();
  for (platform::View* child : old) child->delete_later();
  layout::WidthScope scope(width_);
  if (draw) draw(view_);
  return true;
}

}  // namespace druvo::ui
