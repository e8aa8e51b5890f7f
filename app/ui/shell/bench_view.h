// What the benchmark drives on the real views: the surfaces, the status item, the hoverable rows
// of the content shown and the live patches.
#pragma once

#include <vector>

#include "app/logic/trace.h"
#include "app/platform/view.h"


namespace druvo::ui {

class AppView;

// Appends every hoverable row in the subtree of `view`, depth first, the view itself before its
// subviews.
void collect_hover(platform::View* view, std::vector<platform::View*>& list);

class BenchView : public app::trace::BenchSurface {
 public:
  explicit BenchView(AppView& view) : view_(view) {}

  void refresh() override;
  void refresh_status() override;
  bool popover_shown() override;
  void show_popover() override;
  void close_popover() override;
  void toggle() override;
  std::size_t collect_hover() override;
  void hover(std::size_t i, bool entered) override;
  void paint_hover(std::size_t i, bool on, bool display_now) override;
  bool sizes_arrived(const std::vector<std::size_t>& indices) override;
  bool selection_changed() override;
  bool totals_changed() override;
  bool chrome_changed() override;
  void terminate() override;

 private:
  AppView& view_;
  std::vector<platform::View*> rows_;
};

}  // namespace druvo::ui
