// Painted views stay accessible: a surface (`Host`) answers assistive technology with one
// accessible child per button, label and row it shows, with its role, name, state and press
// action, as widgets would.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QSlider>
#include <cmath>
#include <map>

#include "app/platform/controls.h"
#include "app/platform/host.h"

namespace druvo::platform {
namespace {

// Views a person can read or press: buttons, labels, and views that say something (a row with
// its path as tool tip).
bool accessible(const View* v) {
  return dynamic_cast<const Button*>(v) != nullptr || dynamic_cast<const Label*>(v) != nullptr ||
         !v->tool_tip().empty() || !v->accessible_description().empty() || !v->accessible_name().empty();
}

void collect(View* v, std::vector<View*>& out) {
  if (v->is_hidden()) return;
  if (accessible(v)) out.push_back(v);
  for (View* c : v->children()) collect(c, out);
}

class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // A control with a focus key keeps its interface across rebuilds of the page: the object a
  // screen reader holds finds the new control of the same key instead of going defunct.
  ItemAccessible(Host* host, View* view, std::string key) : host_(host), view_(view), key_(std::move(key)) {
    remember_state();
  }

  bool isValid() const override { return view() != nullptr; }
  bool refers_to(const View* v) const { return view() == v; }

  // The state as last told: a rebuild that changes it is announced (`announce_change`).
  void remember_state() { told_ = checks(); }
  void announce_change() {
    QAccessible::State now = checks();
    QAccessible::State changed;
    changed.checked = now.checked != told_.checked;
    changed.checkStateMixed = now.checkStateMixed != told_.checkStateMixed;
    told_ = now;
    if (!changed.checked && !changed.checkStateMixed) return;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return host_->window()->windowHandle(); }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(host_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    View* v = view();
    if (v == nullptr) return {};
    if (t == QAccessible::Description) return QString::fromStdString(v->accessible_description());
    if (t != QAccessible::Name) return {};
    if (!v->accessible_name().empty()) return QString::fromStdString(v->accessible_name());
    // A check box's title is its mark, not its name.
    if (auto* b = dynamic_cast<Button*>(v);
        b != nullptr && b->check() == Button::Check::None && b->title() && !b->title()->text.empty())
      return QString::fromStdString(b->title()->text);
    if (auto* l = dynamic_cast<Label*>(v)) return l->text();
    if (!v->tool_tip().empty()) return QString::fromStdString(v->tool_tip());
    return QString::fromStdString(v->accessible_description());
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    View* v = view();
    if (v == nullptr) return {};
    QRect r = v->rect_in_host().toAlignedRect();
    return QRect(host_->mapToGlobal(r.topLeft()), r.size());
  }

  QAccessible::Role role() const override {
    View* v = view();
    if (auto* b = dynamic_cast<Button*>(v))
      return b->check() == Button::Check::None ? QAccessible::Button : QAccessible::CheckBox;
    if (dynamic_cast<Label*>(v) != nullptr) return QAccessible::StaticText;
    return QAccessible::ListItem;
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    View* v = view();
    // Only what can be seen says it is showing: a row scrolled out of its list is off screen.
    if (v == nullptr || !v->visible() || !host_->shown_pixels(v)) {
      s.invisible = true;
      s.offscreen = true;
    }
    if (v != nullptr && v->focusable()) {
      s.focusable = true;
      s.focused = host_->focused() == v;
    }
    if (auto* b = dynamic_cast<Button*>(v)) {
      if (!b->enabled()) s.disabled = true;
      if (b->check() != Button::Check::None) {
        s.checkable = true;
        s.checked = b->check() == Button::Check::On;
        s.checkStateMixed = b->check() == Button::Check::Mixed;
      }
    }
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    if (dynamic_cast<Button*>(view()) != nullptr) return {pressAction()};
    return {};
  }
  void doAction(const QString& name) override {
    if (auto* b = dynamic_cast<Button*>(view()); b != nullptr && name == pressAction()) b->click();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  View* view() const {
    if (View* v = view_.get(); v != nullptr && v->host() == host_) return v;
    if (key_.empty()) return nullptr;
    View* again = host_->find_focus_key(key_);
    view_ = again;
    return again;
  }
  QAccessible::State checks() const {
    QAccessible::State s;
    if (auto* b = dynamic_cast<Button*>(view())) {
      s.checked = b->check() == Button::Check::On;
      s.checkStateMixed = b->check() == Button::Check::Mixed;
    }
    return s;
  }

  Host* host_;
  mutable ItemPtr<View> view_;
  std::string key_;
  QAccessible::State told_;
};

class HostAccessible : public QAccessibleWidget {
 public:
  // A surface that is a window of its own (the popover, the window) is a window to assistive
  // technology, not a filler inside one.
  explicit HostAccessible(Host* host)
      : QAccessibleWidget(host, host->isWindow() ? QAccessible::Window : QAccessible::Client) {}

  int childCount() const override { return QAccessibleWidget::childCount() + int(items().size()); }

  QAccessibleInterface* child(int index) const override {
    int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    const std::vector<View*>& all = items();
    std::size_t i = std::size_t(index - widgets);
    return i < all.size() ? interface_of(all[i]) : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    int widgets = QAccessibleWidget::childCount();
    const std::vector<View*>& all = items();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (interface_of(all[i]) == child) return widgets + int(i);
    return QAccessibleWidget::indexOfChild(child);
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    Host* h = host();
    for (View* v = h->item_at(h->mapFromGlobal(QPoint(x, y))); v != nullptr; v = v->parent())
      if (accessible(v)) return interface_of(v);
    return QAccessibleWidget::childAt(x, y);
  }

 private:
  Host* host() const { return static_cast<Host*>(widget()); }

  // Collected once per state of the tree: a screen reader asks for every child in turn.
  const std::vector<View*>& items() const {
    Host* h = host();
    if (!collected_ || collected_generation_ != h->tree_generation()) {
      items_.clear();
      if (h->root() != nullptr) collect(h->root(), items_);
      collected_ = true;
      collected_generation_ = h->tree_generation();
    }
    return items_;
  }

  // One registered interface per control (by its focus key, kept across rebuilds) or per view
  // (made again when the view it was made for has gone).
  QAccessibleInterface* interface_of(View* v) const {
    std::string key = v->focusable() ? v->focus_key() : std::string();
    if (!key.empty()) {
      if (QAccessibleInterface* kept = registered(by_key_, key, v, key)) return kept;
      // Two controls of one key: the second is told apart by its view.
    }
    return registered(made_, v, v, {});
  }

  // The interface registered under `k` while it still stands for `v`; a new one in place of one
  // that went defunct; nothing when a live one stands for another view.
  template <class K>
  QAccessibleInterface* registered(std::map<K, QAccessible::Id>& registry, const K& k, View* v,
                                   const std::string& key) const {
    if (auto it = registry.find(k); it != registry.end()) {
      auto* known = static_cast<ItemAccessible*>(QAccessible::accessibleInterface(it->second));
      if (known != nullptr && known->isValid()) return known->refers_to(v) ? known : nullptr;
      if (known != nullptr) QAccessible::deleteAccessibleInterface(it->second);
      registry.erase(it);
    }
    auto* made = new ItemAccessible(host(), v, key);
    registry[k] = QAccessible::registerAccessibleInterface(made);
    return made;
  }

 public:
  // A new tree is shown: the kept controls tell what changed in them, the surface that its
  // children did; the focused control says it has the focus.
  void tree_replaced() {
    for (auto& [key, id] : by_key_)
      if (auto* item = static_cast<ItemAccessible*>(QAccessible::accessibleInterface(id)); item && item->isValid())
        item->announce_change();
    QAccessibleEvent reorder(host(), QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
  }
  void focus_moved(View* focused) {
    if (focused == nullptr) return;
    QAccessibleEvent event(interface_of(focused), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }

 private:
  mutable std::map<std::string, QAccessible::Id> by_key_;
  mutable std::map<View*, QAccessible::Id> made_;
  mutable std::vector<View*> items_;
  mutable std::uint64_t collected_generation_ = 0;
  mutable bool collected_ = false;
};

// The application as assistive technology sees it: Qt leaves pop-up windows out of its children,
// but the popover is where most of the work is done, so a shown popover is one of them.
class AppAccessible : public QAccessibleApplication {
 public:
  int childCount() const override { return QAccessibleApplication::childCount() + int(popups().size()); }
  QAccessibleInterface* child(int index) const override {
    int base = QAccessibleApplication::childCount();
    if (index < base) return QAccessibleApplication::child(index);
    std::vector<QWidget*> shown = popups();
    std::size_t i = std::size_t(index - base);
    return i < shown.size() ? QAccessible::queryAccessibleInterface(shown[i]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    int found = QAccessibleApplication::indexOfChild(child);
    if (found >= 0 || child == nullptr) return found;
    std::vector<QWidget*> shown = popups();
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (child->object() == shown[i]) return QAccessibleApplication::childCount() + int(i);
    return -1;
  }

 private:
  static std::vector<QWidget*> popups() {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowType() == Qt::Popup && dynamic_cast<Host*>(w) != nullptr) out.push_back(w);
    return out;
  }
};

// A slider answers in its own units (days), not in the fine steps it moves by.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit SliderAccessible(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return QString::number(units(slider()->value()));
    return QAccessibleWidget::text(t);
  }

  QVariant currentValue() const override { return units(slider()->value()); }
  void setCurrentValue(const QVariant& value) override {
    slider()->setValue(int(std::lround((value.toDouble() - minimum()) * steps())));
    // Set from outside as a key would: the slider sends its command.
    slider()->triggerAction(QAbstractSlider::SliderMove);
  }
  QVariant maximumValue() const override { return units(slider()->maximum()); }
  QVariant minimumValue() const override { return units(slider()->minimum()); }
  QVariant minimumStepSize() const override { return units(slider()->singleStep()) - minimum(); }

 private:
  QSlider* slider() const { return static_cast<QSlider*>(object()); }
  double steps() const { return slider()->property("druvo_steps").toDouble(); }
  double minimum() const { return slider()->property("druvo_minimum").toDouble(); }
  double units(int position) const { return minimum() + position / steps(); }
};

QAccessibleInterface* host_interface(const QString&, QObject* object) {
  if (object != nullptr && object == QCoreApplication::instance()) return new AppAccessible;
  if (auto* host = dynamic_cast<Host*>(object)) return new HostAccessible(host);
  if (auto* slider = qobject_cast<QSlider*>(object); slider != nullptr && slider->property("druvo_steps").isValid())
    return new SliderAccessible(slider);
  return nullptr;
}

HostAccessible* host_accessible(Host* host) {
  if (!QAccessible::isActive()) return nullptr;
  return dynamic_cast<HostAccessible*>(QAccessible::queryAccessibleInterface(host));
}

}  // namespace

void accessibility_tree_replaced(Host* host) {
  if (HostAccessible* a = host_accessible(host)) a->tree_replaced();
}

void accessibility_focus_moved(Host* host, View* focused) {
  if (HostAccessible* a = host_accessible(host)) a->focus_moved(focused);
}

void install_accessibility() {
  static bool INSTALLED = false;
  if (INSTALLED) return;
  INSTALLED = true;
  QAccessible::installFactory(host_interface);
}

}  // namespace druvo::platform
