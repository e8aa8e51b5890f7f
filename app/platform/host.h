// The widget that shows a tree of views (view.h): it paints the views meeting the exposed
// rectangle, routes enter, leave, moves, presses, releases and wheel turns to the view under the
// pointer, shows tool tips, and places the real widgets views embed (the slider, scroll bars).
// Each surface (the popover, the window) is one host.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/view.h"

namespace druvo::platform {

class Host : public QWidget {
 public:
  explicit Host(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~Host() override;

  // Replaces the tree shown (the host owns it; the old one is destroyed once the event being
  // handled is done). The root is placed by its frame from the host's bottom-left.
  void set_root(View* root);
  View* root() const { return root_; }
  // Gives the tree back to the caller (nothing is destroyed).
  View* take_root();

  // The pointer's own handling, driven from outside (benchmarks): the pointer moved to `at`
  // (host pixels), or left the host.
  void move_pointer(QPointF at);
  void pointer_left() { clear_hover(); }
  // Paints a rectangle (host pixels) now, not at the next frame.
  void paint_now(const QRectF& r);

  // The deepest view at a position of the host that takes the mouse, or nullptr.
  View* item_at(QPointF at) const;
  // The host pixels where a view of this tree can be seen: nothing while it or a view above it
  // is hidden or transparent, or when the views above clip it away (a row scrolled out of its
  // list).
  std::optional<QRect> shown_pixels(const View* view) const;

  // Called by views: a rectangle (host pixels) to paint again; a view with an embedded widget
  // joined or left the tree, or something moved.
  void repaint_rect(const QRectF& r);
  void add_embedded(View* view);
  void remove_embedded(View* view);
  void layout_embedded();
  // A view is leaving the tree: forget it as hovered or pressed.
  void forget(const View* view);
  // Views joined, left, were shown or hidden: what is offered to assistive technology is
  // collected again (the count tells it that it changed).
  void tree_changed() { ++tree_generation_; }
  std::uint64_t tree_generation() const { return tree_generation_; }

  // Keyboard focus (host_focus.cc). The focused view gets the keys first and a ring around it;
  // Tab and Shift+Tab move it between the focusable views in reading order (top to bottom, then
  // left to right), scrolling it into sight. A new tree keeps the focus on its view of the same
  // `focus_key`. Nothing has the focus until the keyboard asks for it.
  View* focused() const { return focused_.get(); }
  void set_focus(View* view);
  // Moves the focus to the next (or previous) focusable view, wrapping around; false when there
  // is none.
  bool move_focus(bool forward);
  // The focusable views of the tree in the order Tab visits them.
  std::vector<View*> focus_chain() const;
  // The shown, focusable view of the tree with this focus key, or nullptr.
  View* find_focus_key(const std::string& key) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  friend class View;
  void hover_at(std::optional<QPointF> at);
  void clear_hover();
  void paint_focus_ring(QPainter& painter);
  void restore_focus();
  void scroll_into_sight(View* view);
  QRectF focus_ring_rect(const View* view) const;

  View* root_ = nullptr;
  std::vector<ItemPtr<View>> hovered_;  // outermost first
  ItemPtr<View> pressed_;
  ItemPtr<View> focused_;
  std::string focus_key_;  // of the focused view, to find it again in a new tree
  std::uint64_t tree_generation_ = 0;
  std::vector<View*> embedded_;
};

// Makes every host answer assistive technology with its painted buttons, labels and rows
// (accessible.cc); hosts call it when they are made.
void install_accessibility();
// Tell assistive technology (when it listens) that a host shows a new tree (controls whose
// state changed in it say so) or that its focus moved.
void accessibility_tree_replaced(Host* host);
void accessibility_focus_moved(Host* host, View* focused);

// Paints a view into an image of the whole pixels it covers, `scale` pixels per point, as its
// host would show it: with its subviews and embedded widgets, or (`children` false) its own
// drawing alone. A tree shown nowhere is shown by a host of its own for the picture.
QImage render_view(View* view, double scale = 1, bool children = true);

}  // namespace druvo::platform
