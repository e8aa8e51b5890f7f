// A list row (class DRUVOHoverRow) that lights up under the pointer: a highlight box, an
// optional detail pair (one label shown normally, another while hovered) and an optional control
// shown only while hovered. A press anywhere on it that is not a control is a row click.
#pragma once

#include <functional>

#include "app/platform/view.h"
#include "app/ui/kit/theme.h"

namespace druvo::ui {

class HoverRow : public platform::View {
 public:
  struct Detail {
    platform::ItemPtr<platform::View> normal;
    platform::ItemPtr<platform::View> hovered;
  };

  HoverRow(platform::View* parent, platform::Rect frame, int tag, Rgb hover_colour);

  int tag() const { return tag_; }
  void set_detail(platform::View* normal, platform::View* hovered);
  void show_on_hover(platform::View* control);
  // Makes what only a hovered row shows (its detail and control) the first time it is hovered:
  // a long list then builds only what the user points at.
  void make_on_first_hover(std::function<void(HoverRow* row)> make) { make_ = std::move(make); }
  // Shows or hides the highlight, the detail pair and the hover control as for `on`.
  void paint_hover(bool on);
  platform::FillBox* highlight() const { return highlight_; }
  bool hovered_now() const { return hovered(); }
  // Where a row click goes (tests replace it); by default the application's row click.
  static void set_click_handler(std::function<void(int tag)> fn);

 protected:
  void mouse_entered() override;
  void mouse_exited() override;
  bool mouse_down(platform::Point, const platform::Event& event) override;

 private:
  int tag_;
  platform::FillBox* highlight_;
  Detail detail_;
  platform::ItemPtr<platform::View> control_;
  std::function<void(HoverRow*)> make_;
};

namespace hover_row {
HoverRow* hover_row(platform::View* parent, double y, double height, int tag, Rgb hover_colour);
}  // namespace hover_row

}  // namespace druvo::ui
