// Views placed by frames in points, y growing upward from the bottom of the parent, and the
// basic views every screen is built from: plain views, fills and labels.
//
// A view is a light item, not a widget: a plain object with a frame, children it owns, an alpha,
// a hidden flag, hover tracking and a tool tip, which draws itself with a Canvas. One widget per
// surface (a `Host`, host.h) paints the items meeting the exposed rectangle and routes the mouse
// to the item under the pointer. Fractional frames are drawn exactly: an item covers the whole
// pixels its frame touches and draws at its exact fractional position; its drawing and its
// children are clipped to those pixels, as a widget's would be.
#pragma once

#include <QKeySequence>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/commands.h"
#include "app/platform/drawing.h"
#include "app/platform/fonts.h"
#include "app/platform/geometry.h"

class QWheelEvent;
class QWidget;

namespace druvo::platform {

class Host;
class View;
struct ItemAnimations;

// A pointer to a view that turns null when the view is destroyed (QPointer's counterpart).
template <class T>
class ItemPtr {
 public:
  ItemPtr() = default;
  ItemPtr(T* item);  // NOLINT: converts as a raw pointer would
  T* get() const { return cell_ && *cell_ ? static_cast<T*>(*cell_) : nullptr; }
  T* data() const { return get(); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  operator T*() const { return get(); }  // NOLINT
  bool isNull() const { return get() == nullptr; }

 private:
  std::shared_ptr<View*> cell_;
};

class View {
 public:
  explicit View(View* parent = nullptr, Rect frame = {});
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  Rect frame() const { return frame_; }
  void set_frame(Rect frame);
  // (0, 0, width, height) of the frame.
  Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }

  // The view's opacity, applied to its own drawing and its subviews together.
  double alpha() const { return alpha_; }
  void set_alpha(double alpha);

  // Hover tracking (enter, leave and, with `moves`, every move) of the view's visible area;
  // calling it again replaces the earlier tracking.
  void track_hover(bool moves);
  bool hovered() const { return hovered_; }

  // The tree. Children are kept back to front: a later child is drawn over an earlier one.
  View* parent() const { return parent_; }
  const std::vector<View*>& children() const { return children_; }
  // Moves the view (with its subtree) to the front of `parent`'s children; nullptr detaches it
  // and the caller owns it again.
  void set_parent(View* parent);
  void raise();
  void lower();
  // Detaches the view now and destroys it once the event being handled is done (a button may
  // rebuild the page that holds it).
  void delete_later();

  // Hidden views draw nothing and take no clicks, nor do their subviews.
  void set_visible(bool on);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  bool is_hidden() const { return hidden_; }
  // Not hidden, nor any view above it, and in a tree a shown surface paints.
  bool visible() const;
  // Not hidden, nor any view between it and `ancestor`.
  bool visible_to(const View* ancestor) const;

  // A view transparent for the mouse lets clicks and hover through to the views below it.
  void set_transparent_for_mouse(bool on) { transparent_ = on; }
  bool transparent_for_mouse() const { return transparent_; }

  void set_tool_tip(const std::string& text) { extras().tool_tip = text; }
  const std::string& tool_tip() const { return extras_ ? extras_->tool_tip : empty(); }
  // What assistive technology reads for the view beside its name.
  void set_accessible_description(const std::string& text) { extras().description = text; }
  const std::string& accessible_description() const { return extras_ ? extras_->description : empty(); }
  // What assistive technology calls the view where its own text does not say it (a switch drawn
  // beside its row's title, a button whose words are labels over it).
  void set_accessible_name(const std::string& text) { extras().accessible_name = text; }
  const std::string& accessible_name() const { return extras_ ? extras_->accessible_name : empty(); }
  // A name to find the view by (tests, and callers that look for one view of a page).
  void set_name(std::string name) { extras().name = std::move(name); }
  const std::string& name() const { return extras_ ? extras_->name : empty(); }
  // Called once when the view is destroyed (records that live as long as a view).
  void on_destroyed(std::function<void()> fn) { extras().destroyed = std::move(fn); }

  // Paints the view's rectangle again.
  void update();
  // The surface painting the view's tree, or nullptr while the tree is not shown anywhere.
  Host* host() const;
  // The exact rectangle of the view in its host widget's pixels (y down).
  QRectF rect_in_host() const;
  // Converts a position in the host widget to y-up points of the view's bounds.
  Point from_host(QPointF at) const;
  // Whether the mouse pointer is over the view's bounds now.
  bool under_pointer() const;

  // Animated values by name ("alpha", "frameRect"); subclasses may add their own.
  virtual bool set_value(std::string_view name, const QVariant& value);
  virtual QVariant value(std::string_view name) const;

  // A real widget shown at the view's frame (what a person drags: the slider, a scroll bar);
  // the view owns it. Its parent is the host widget, so it is drawn above the painted items.
  QWidget* embedded() const { return embedded_; }
  void embed(QWidget* widget);
  // The animations running on the view (animation.h), or nullptr.
  const ItemAnimations* animations() const { return animations_.get(); }

 protected:
  virtual void draw(Canvas& canvas);
  // Paints the view at `exact` (host pixels, y down) whose whole pixels are `pixels`; the
  // default draws through a Canvas in y-up points.
  virtual void paint(QPainter& painter, const QRectF& exact, const QRect& pixels);
  virtual void mouse_entered() {}
  virtual void mouse_exited() {}
  virtual void mouse_moved(Point) {}
  // A press of a mouse button inside the view. Return false to let the parent have it.
  virtual bool mouse_down(Point, const Event&) { return false; }
  // The release of a press this view took; `left` tells whether it was the left button.
  virtual void mouse_up(Point, bool /*left*/, const Event&) {}
  // A wheel turn over the view; return true when the view used it.
  virtual bool wheel(QWidget* host, QWheelEvent* event);
  // The rectangle (in y-up points of the bounds) children are clipped to.
  virtual Rect children_clip() const { return bounds(); }
  // A key pressed while the view's surface has the keyboard; return true when the view used it.
  virtual bool key_pressed(QKeyCombination) { return false; }

 public:
  // Keyboard focus. A view that can take it is reached by Tab; while it has it, its surface
  // hands it the keys first (`focused_key`). `focus_key` names it across a rebuild of the page,
  // so that the focus stays on "the same" control when the tree is made again (empty: never).
  virtual bool focusable() const { return false; }
  virtual bool focused_key(QKeyCombination) { return false; }
  virtual std::string focus_key() const { return {}; }

 protected:
  // Called after the view's frame changed.
  virtual void frame_changed() {}

 private:
  friend class Host;
  friend struct Walk;
  template <class T>
  friend class ItemPtr;
  friend ItemAnimations& animations_of(View* view);

  // What few views carry, kept apart so that a plain row stays small.
  struct Extras {
    std::string tool_tip;
    std::string description;
    std::string accessible_name;
    std::string name;
    std::function<void()> destroyed;
  };
  Extras& extras() {
    if (!extras_) extras_ = std::make_unique<Extras>();
    return *extras_;
  }
  static const std::string& empty() {
    static const std::string NONE;
    return NONE;
  }

  std::shared_ptr<View*> weak_cell();
  void attach_to(View* parent, bool at_front);
  void detach();
  void layout_embedded();

  Rect frame_;
  View* parent_ = nullptr;
  std::vector<View*> children_;
  double alpha_ = 1;
  bool hidden_ = false;
  bool hovered_ = false;
  bool tracks_hover_ = false;
  bool tracks_moves_ = false;
  bool transparent_ = false;
  std::unique_ptr<Extras> extras_;
  std::shared_ptr<View*> cell_;
  Host* host_ = nullptr;  // set on a tree's root only
  QWidget* embedded_ = nullptr;
  std::unique_ptr<ItemAnimations> animations_;
};

template <class T>
ItemPtr<T>::ItemPtr(T* item) : cell_(item ? static_cast<View*>(item)->weak_cell() : nullptr) {}

// Places a view at a frame (the free-function form, for callers written against any view).
inline void set_frame(View* view, Rect frame) { view->set_frame(frame); }
inline Rect frame_of(const View* view) { return view->frame(); }

// Every view of type T below `root` (not `root` itself), depth first, back to front.
template <class T>
std::vector<T*> find_items(const View* root, bool direct_only = false) {
  std::vector<T*> out;
  auto walk = [&](auto& self, const View* v) -> void {
    for (View* c : v->children()) {
      if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
      if (!direct_only) self(self, c);
    }
  };
  walk(walk, root);
  return out;
}

// The first view of type T named `name` below `root`, or nullptr.
template <class T>
T* find_item(const View* root, const std::string& name) {
  for (T* t : find_items<T>(root))
    if (t->name() == name) return t;
  return nullptr;
}

// A filled box: colour and alpha, optional corner radius and border.
class FillBox : public View {
 public:
  FillBox(View* parent, Rect frame, Rgb colour, double corner_radius);

  Rgb colour() const { return colour_; }
  void set_colour(Rgb colour);
  double corner_radius() const { return radius_; }
  void set_corner_radius(double radius);
  void set_border(double width, Rgb colour);
  double border_width() const { return border_width_; }

 protected:
  void draw(Canvas& canvas) override;

 private:
  Rgb colour_;
  double radius_;
  double border_width_ = 0;
  Rgb border_colour_;
};

enum class Alignment { Left, Center, Right };

// A text label: not editable, not selectable, transparent to clicks (they reach the view
// below); one line clipped at its frame, or word-wrapped to the frame's width. The text is shown
// as plain text, never interpreted as markup.
class Label : public View {
 public:
  Label(View* parent, const AttributedText& text, Rect frame, bool wraps);

  const AttributedText& text_attributes() const { return text_; }
  QString text() const { return qtext_; }
  void set_text(const AttributedText& text);
  // Shows `shown` in the label's attributes instead of their text (a shortened form).
  void set_shown_text(const QString& shown);
  const QFont& font() const { return font_; }
  void set_alignment(Alignment alignment);
  Alignment alignment() const { return alignment_; }
  bool wraps() const { return wraps_; }

 protected:
  void paint(QPainter& painter, const QRectF& exact, const QRect& pixels) override;

 private:
  AttributedText text_;
  QString qtext_;
  QFont font_;
  Alignment alignment_ = Alignment::Left;
  bool wraps_;
};

// The width a one-line label needs for the text in that font, padding included, as the
// system's size-to-fit gives it.
double fitted_label_width(const AttributedText& text);

}  // namespace druvo::platform
