/*
 * Builds the scrolling list of a long group with a fading cue at each edge, and puts it back where
 * the user left it. A scroll of the visible list stores its distance under the group's key, then
 * updates the cues, runs the caller's callback and corrects the hover. OFFSETS outlives the views,
 * so a rebuilt list finds its place; LIVE holds pointers that turn null with their view.
 */
#include "app/ui/kit/group_scroll.h"

#include <QCursor>
#include <map>
#include <vector>

#include "app/ui/kit/hover_row.h"
#include "app/ui/kit/layout.h"

namespace druvo::ui::group_scroll {
namespace {

// Main-thread slots: OFFSETS (distance from the top by group key) and LIVE.
std::map<std::string, double> OFFSETS;
std::vector<platform::ItemPtr<platform::ScrollView>> LIVE;

// The fading edge (class DRUVOScrollCue): four 4-point stripes of the page colour, strongest at
// the edge. Clicks pass through it.
class ScrollCue : public platform::View {
 public:
  ScrollCue(platform::View* parent, platform::Rect frame, Rgb colour, bool at_top)
      : View(parent, frame), colour_(colour), at_top_(at_top) {
    set_transparent_for_mouse(true);
    set_name("DRUVOScrollCue");
  }

 protected:
  void draw(platform::Canvas& canvas) override {
    constexpr double ALPHAS[] = {0.85, 0.6, 0.35, 0.15};
    platform::Rect b = bounds();
    for (int i = 0; i < 4; ++i) {
      // y grows upward. In a 16-point cue the stripes start at 12, 8, 4, 0 for the top edge and at
      // 0, 4, 8, 12 for the bottom one, so the strongest is outermost.
      double y = at_top_ ? b.height - 4 * (i + 1) : 4 * i;
      canvas.fill_rect({0, y, b.width, 4}, colour_.with_alpha(ALPHAS[i]));
    }
  }

 private:
  Rgb colour_;
  bool at_top_;
};

}  // namespace

platform::ScrollView* capped(platform::View* parent, const std::string& key, const Theme& theme, double top, double bottom,
                             double content_height, std::function<void()> scrolled) {
  double width = layout::width();
  auto* list = new platform::ScrollView(parent, {0, bottom, width, top - bottom}, content_height);
  list->set_name("DRUVOGroupScroll");
  list->pass_wheel_at_edges(true);
  list->set_vertical_elasticity(false);
  list->show();
  auto* top_cue = new ScrollCue(parent, {0, top - 16, width, 16}, theme.surface, true);
  auto* bottom_cue = new ScrollCue(parent, {0, bottom, width, 16}, theme.surface, false);
  top_cue->show();
  bottom_cue->show();

  // The cues are made in the parent, not in the list, and may be gone before it, so the callback
  // checks them first.
  platform::ItemPtr<ScrollCue> tc = top_cue;
  platform::ItemPtr<ScrollCue> bc = bottom_cue;
  auto update_cues = [list, tc, bc] {
    double d = list->distance_from_top();
    if (tc) tc->set_visible(d > 0.5);
    if (bc) bc->set_visible(list->max_distance_from_top() - d > 0.5);
  };
  list->on_scrolled([list, key, update_cues, scrolled = std::move(scrolled)] {
    // A hidden list leaves the remembered distance alone.
    if (list->visible()) OFFSETS[key] = list->distance_from_top();
    update_cues();
    // Runs before the loop so that rows it adds to the document get their hover state too.
    if (scrolled) scrolled();
    // Rows moved under a pointer that did not move: light the one it now points at.
    for (platform::View* child : list->document()->children())
      if (auto* row = dynamic_cast<HoverRow*>(child)) row->paint_hover(row->under_pointer());
  });
  auto it = OFFSETS.find(key);
  list->scroll_to_distance_from_top(it == OFFSETS.end() ? 0 : it->second);
  // Sets the cues for the starting position without counting on the scroll above to report a
  // change.
  update_cues();
  // Pruning here keeps LIVE from growing with each rebuild.
  std::erase_if(LIVE, [](const platform::ItemPtr<platform::ScrollView>& p) { return p.isNull(); });
  LIVE.emplace_back(list);
  return list;
}

void clear_offsets() { OFFSETS.clear(); }

double offset(const std::string& key) {
  auto it = OFFSETS.find(key);
  return it == OFFSETS.end() ? 0 : it->second;
}

std::size_t live_count() {
  std::erase_if(LIVE, [](const platform::ItemPtr<platform::ScrollView>& p) { return p.isNull(); });
  return LIVE.size();
}

}  // namespace druvo::ui::group_scroll
