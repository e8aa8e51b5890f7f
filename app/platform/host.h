// The widget that shows a tree of views (view.h): it paints the views meeting the exposed
// rectangle, routes enter, leave, moves, presses, releases and wheel turns to the view under the
// pointer, shows tool tips, and places the real widgets views embed (the slider, scroll bars).
// Each surface (the popover, the window) is one host.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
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

  // Called by views: a rectangle (host pixels) to paint again; a view with an embedded widget
  // joined or left the tree, or something moved.
  void repaint_rect(const QRectF& r);
  void add_embedded(View* view);
  void remove_embedded(View* view);
  void layout_embedded();
  // A view is leaving the tree: forget it as hovered or pressed.
  void forget(const View* view);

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

 private:
  friend class View;
  void hover_at(std::optional<QPointF> at);
  void clear_hover();

  View* root_ = nullptr;
  std::vector<ItemPtr<View>> hovered_;  // outermost first
  ItemPtr<View> pressed_;
  std::vector<View*> embedded_;
};

// Makes every host answer assistive technology with its painted buttons, labels and rows
// (accessible.cc); hosts call it when they are made.
void install_accessibility();

// Paints a view into an image of the whole pixels it covers, `scale` pixels per point, as its
// host would show it: with its subviews and embedded widgets, or (`children` false) its own
// drawing alone. A tree shown nowhere is shown by a host of its own for the picture.
QImage render_view(View* view, double scale = 1, bool children = true);

}  // namespace druvo::platform
